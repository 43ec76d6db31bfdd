// Stand-in for an agent program in a terminal, for replies typed into its tmux pane. Tests copy it under the
// name "claude", so that discovery lists it. Arguments: the mode, the log it appends what it takes to (one
// line each), and a folder of gate files (optional).
//
//   lines  a plain line reader: "ready> ", the terminal's own line editing and echo; each line it reads
//          is logged ("line: …") and its screen drawn anew.
//   key    asks "Allow: <command>?" over the options line "1. Yes  2. No  > ", its cursor at the end of
//          that line. A digit with nothing typed answers at once ("answer 1 to git status") and the next
//          question shows; other characters are typed after "> "; Enter is logged with them ("enter on
//          git status: …") and also moves on.
//   fold   "❯ " and what is typed, with bracketed paste: a paste of 800 characters or more shows as
//          "[Pasted text #N, L chars]", only once the gate "show-mark" exists when a gate folder is given
//          (each paste first writes the gate "pasted-N"); shorter ones show as typed. Each paste is logged
//          ("paste: L chars"), Enter logs the input with its pastes whole ("submit: …").
//   ends   "ready> " with echo, and ends at once when anything is typed, reading none of it.
//
// All but "ends" keep the terminal's signal keys, so Ctrl-Z suspends them; the raw ones draw their screen
// again when continued.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_log;
std::string g_gates;
termios g_saved{};
volatile sig_atomic_t g_continued = 0;

void writeAll(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (wrote <= 0) {
            return;
        }
        done += static_cast<size_t>(wrote);
    }
}

void logLine(const std::string& line)
{
    FILE* file = std::fopen(g_log.c_str(), "a");
    if (file) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

bool gateOpen(const std::string& name)
{
    struct stat info {};
    return !g_gates.empty() && ::stat((g_gates + "/" + name).c_str(), &info) == 0;
}

void openGate(const std::string& name)
{
    if (!g_gates.empty()) {
        FILE* file = std::fopen((g_gates + "/" + name).c_str(), "w");
        if (file) {
            std::fclose(file);
        }
    }
}

void raw(bool echo)
{
    termios mode = g_saved;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | (echo ? 0 : ECHO));
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

void onContinue(int) { g_continued = 1; }

// A program that changed the terminal's modes gives them back before it stops, as full-screen programs do,
// so its shell reads lines again; it takes them once more when continued.
void onStop(int)
{
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    ::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);  // held until this returns, then it stops
}

void takeTerminal(bool echo)
{
    struct sigaction stop {};
    stop.sa_handler = onStop;
    ::sigaction(SIGTSTP, &stop, nullptr);
    raw(echo);
}

// One byte of input; -1 at the end. Calls `idle` every 20 ms while none comes.
template <typename Idle>
int nextByte(Idle idle)
{
    for (;;) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&in, 1, 20);
        if (ready == 0 || (ready < 0 && errno == EINTR)) {
            idle();
            continue;
        }
        unsigned char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 1) {
            return byte;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return -1;
    }
}

int lines()
{
    writeAll("\033[H\033[2Jready> ");
    std::string line;
    char byte = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != 1) {
            return 0;
        }
        if (byte != '\n') {
            line += byte;
            continue;
        }
        logLine("line: " + line);
        line.clear();
        writeAll("\033[H\033[2Jready> ");
    }
}

int key()
{
    const std::vector<std::string> questions{"git status", "rm -rf build", "git push", "git reset --hard"};
    size_t asked = 0;
    std::string typed;
    const auto draw = [&] {
        writeAll("\033[H\033[2JAllow: " + questions[asked % questions.size()] + "?\r\n1. Yes  2. No  > " + typed);
    };
    takeTerminal(false);
    draw();
    for (;;) {
        const int byte = nextByte([&] {
            if (g_continued) {
                g_continued = 0;
                takeTerminal(false);
                draw();
            }
        });
        if (byte < 0) {
            return 0;
        }
        const std::string question = questions[asked % questions.size()];
        if (typed.empty() && byte >= '1' && byte <= '9') {
            logLine("answer " + std::string(1, static_cast<char>(byte)) + " to " + question);
            ++asked;
            draw();
        } else if (byte == '\r' || byte == '\n') {
            logLine("enter on " + question + ": " + typed);
            typed.clear();
            ++asked;
            draw();
        } else if (byte >= 0x20) {
            typed += static_cast<char>(byte);
            writeAll(std::string(1, static_cast<char>(byte)));
        }
    }
}

int fold()
{
    constexpr size_t folds = 800;
    struct Piece {
        std::string text;
        bool folded = false;
        int number = 0;
    };
    std::vector<Piece> input;
    int pastes = 0;
    bool markShown = g_gates.empty();
    const auto draw = [&] {
        std::string line;
        for (const Piece& piece : input) {
            if (!piece.folded) {
                line += piece.text;
            } else if (markShown || piece.number < pastes) {
                line += "[Pasted text #" + std::to_string(piece.number) + ", " + std::to_string(piece.text.size())
                        + " chars]";
            }
        }
        writeAll("\033[H\033[2JFold agent\r\n\u276f " + line);
    };
    takeTerminal(false);
    writeAll("\033[?2004h");
    draw();
    const std::string start = "\033[200~";
    const std::string end = "\033[201~";
    std::string pending;  // an escape sequence or a paste on its way
    for (;;) {
        const int byte = nextByte([&] {
            if (g_continued) {
                g_continued = 0;
                takeTerminal(false);
                draw();
            }
            if (!markShown && gateOpen("show-mark")) {
                markShown = true;
                draw();
            }
        });
        if (byte < 0) {
            return 0;
        }
        const char c = static_cast<char>(byte);
        if (!pending.empty() || c == '\033') {
            pending += c;
            const bool pasting = pending.compare(0, start.size(), start) == 0;
            if (pasting && pending.size() >= start.size() + end.size()
                && pending.compare(pending.size() - end.size(), end.size(), end) == 0) {
                const std::string text = pending.substr(start.size(), pending.size() - start.size() - end.size());
                pending.clear();
                ++pastes;
                logLine("paste: " + std::to_string(text.size()) + " chars");
                openGate("pasted-" + std::to_string(pastes));
                const bool folded = text.size() >= folds;
                markShown = !folded || g_gates.empty() || gateOpen("show-mark");
                input.push_back({text, folded, pastes});
                draw();
            } else if (!pasting && pending.size() >= start.size()) {
                pending.clear();  // some other sequence: dropped
            } else if (!pasting && start.compare(0, pending.size(), pending) != 0) {
                pending.clear();
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            std::string whole;
            for (const Piece& piece : input) {
                whole += piece.text;
            }
            logLine("submit: " + whole);
            input.clear();
            draw();
        } else if (byte >= 0x20) {
            input.push_back({std::string(1, c), false, 0});
            draw();
        }
    }
}

int ends()
{
    termios mode = g_saved;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    writeAll("\033[H\033[2Jready> ");
    pollfd in{STDIN_FILENO, POLLIN, 0};
    while (::poll(&in, 1, -1) < 0 && errno == EINTR) {
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    logLine("ended");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s lines|key|fold|ends LOG [GATES]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    g_log = argv[2];
    g_gates = argc > 3 ? argv[3] : "";
    ::tcgetattr(STDIN_FILENO, &g_saved);
    struct sigaction continued {};
    continued.sa_handler = onContinue;
    ::sigaction(SIGCONT, &continued, nullptr);
    if (mode == "lines") {
        return lines();
    }
    if (mode == "key") {
        return key();
    }
    if (mode == "fold") {
        return fold();
    }
    if (mode == "ends") {
        return ends();
    }
    return 2;
}
