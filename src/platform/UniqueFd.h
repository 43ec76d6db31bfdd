#pragma once

// Owns one file descriptor and closes it exactly once.
namespace platform {

class UniqueFd final {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    // Gives up ownership without closing.
    [[nodiscard]] int release();
    // Closes the held descriptor, if any, and takes `fd`.
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

} // namespace platform
