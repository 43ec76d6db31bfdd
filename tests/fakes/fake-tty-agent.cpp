// Stand-in for an agent program in a terminal, for replies typed into its tmux pane. Tests copy it under the
// name "claude", so that discovery lists it. Arguments: the mode, the log it appends what it takes to (one
// line each), and a folder of gate files (optional).
//
//   prompt reads keys one by one, as agents do: "Prompt agent" and a rule over its input line "❯ " and what
//          is typed, a footer below, drawn anew at each key; Enter logs the input line as it is ("enter" for
//          an empty one) and empties it, Ctrl-U empties it, Backspace takes its last character. With the gate
//          "keeps-line", Enter logs it but leaves it in place and shows "Working" as its top row; while the
//          gate "ticks" exists, its top row and footer count up every 20 ms. "/exit" gives the terminal back
//          its normal mode and ends once the gate "exit" exists; "/pager FILE" and "/editor FILE" open less or
//          vim on FILE, as agents open programs in their terminal, and take the terminal back once it ends;
//          "/fork" forks a copy of itself that starts no program (as a tool is between its fork and its start)
//          and lives, writing the gate "forked", until the agent ends.
//   lines  a plain line reader: "ready> ", the terminal's own line editing and echo; each line it reads
//          is logged ("line: …") and its screen drawn anew.
//   key    asks "Allow: <command>?" over the options line "1. Yes  2. No  > ", its cursor at the end of
//          that line. A digit with nothing typed answers at once ("answer 1 to git status") and the next
//          question shows; other characters are typed after "> "; Enter is logged with them ("enter on
//          git status: …") and also moves on.
//   asks   the same questions, each over its options on rows of their own and an input line "❯ " below them;
//          a digit with nothing typed answers at once ("answer 1 to git status") and the next question is
//          written below, the cursor on its input line. Continued, it asks its question again on a clear screen.
//   fold   "❯ " and what is typed, with bracketed paste: a paste of 800 characters or more shows as
//          "[Pasted text #N, L chars]", only once the gate "show-mark" exists when a gate folder is given
//          (each paste first writes the gate "pasted-N"); shorter ones show as typed. Each paste is logged
//          ("paste: L chars"), Enter logs the input with its pastes whole ("submit: …").
//   silent "❯ ", then shows nothing of what it reads, key by key, and logs every byte as it comes.
//   ends   "Ends agent" over "❯ ", reading keys, and ends at once when anything is typed, reading none of it.
//
// All keep the terminal's signal keys, so Ctrl-Z suspends them; those that read keys draw their screen again
// when continued.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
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

// Whether more input waits to be read (the rest of a paste).
bool inputWaits()
{
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return ::poll(&in, 1, 0) > 0;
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

// Runs `program` on `file` in the terminal, in the foreground, as an agent opens a pager or an editor: the
// terminal in its normal mode meanwhile.
void openProgram(const char* program, const std::string& file)
{
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGTSTP, SIG_DFL);
        ::execlp(program, program, file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

int prompt()
{
    std::string typed;
    bool working = false;
    int ticks = 0;
    // Its status over a rule, the input line, and a footer below it; the cursor at the input line's end.
    const auto draw = [&] {
        const std::string count = ticks > 0 ? " " + std::to_string(ticks) : std::string();
        writeAll(std::string("\033[H\033[2J") + (working ? "Working" : "Prompt agent") + count + "\r\n"
                 + "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\r\n\u276f " + typed + "\0337\r\n  ? for shortcuts" + count + "\0338");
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
            if (gateOpen("ticks")) {
                ++ticks;
                draw();
            }
        });
        if (byte < 0) {
            return 0;
        }
        if (byte == '\r' || byte == '\n') {
            if (typed == "/exit") {
                // As a quitting agent does: the terminal's normal mode first, its end a moment later.
                ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
                writeAll("\r\nGoodbye\r\n");
                while (!gateOpen("exit")) {
                    ::usleep(10'000);
                }
                return 0;
            }
            if (typed == "/fork") {
                typed.clear();
                const pid_t agent = ::getpid();
                if (::fork() == 0) {
                    openGate("forked");
                    while (::getppid() == agent) {
                        ::usleep(10'000);
                    }
                    ::_exit(0);
                }
                draw();
                continue;
            }
            bool opened = false;
            for (const auto& [command, program] : {std::pair{"/pager ", "less"}, std::pair{"/editor ", "vim"}}) {
                if (!opened && typed.rfind(command, 0) == 0) {
                    const std::string file = typed.substr(std::strlen(command));
                    typed.clear();
                    openProgram(program, file);
                    takeTerminal(false);
                    opened = true;
                }
            }
            if (opened) {
                draw();
                continue;
            }
            logLine(typed.empty() ? "enter" : typed);
            working = gateOpen("keeps-line");
            if (!working) {
                typed.clear();
            }
        } else if (byte == 0x15) {
            typed.clear();
        } else if (byte == 0x7f || byte == 0x08) {
            if (!typed.empty()) {
                typed.pop_back();
            }
        } else if (byte >= 0x20) {
            typed += static_cast<char>(byte);
        }
        if (!inputWaits()) {
            draw();
        }
    }
}

int asks()
{
    const std::vector<std::string> questions{"git status", "rm -rf build", "git push", "git reset --hard"};
    size_t asked = 0;
    std::string typed;
    const auto ask = [&] { writeAll("Allow: " + questions[asked % questions.size()] + "?\r\n1. Yes\r\n2. No\r\n\u276f "); };
    takeTerminal(false);
    writeAll("\033[H\033[2J");
    ask();
    for (;;) {
        const int byte = nextByte([&] {
            if (g_continued) {
                g_continued = 0;
                takeTerminal(false);
                writeAll("\033[H\033[2J");
                ask();
                writeAll(typed);
            }
        });
        if (byte < 0) {
            return 0;
        }
        const std::string question = questions[asked % questions.size()];
        if (typed.empty() && byte >= '1' && byte <= '9') {
            logLine("answer " + std::string(1, static_cast<char>(byte)) + " to " + question);
            ++asked;
            writeAll(std::string(1, static_cast<char>(byte)) + "\r\n");
            ask();
        } else if (byte == '\r' || byte == '\n') {
            logLine("enter on " + question + ": " + typed);
            typed.clear();
            ++asked;
            writeAll("\r\n");
            ask();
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

int silent()
{
    takeTerminal(false);
    writeAll("\u276f ");
    for (;;) {
        const int byte = nextByte([] {});
        if (byte < 0) {
            return 0;
        }
        FILE* file = std::fopen(g_log.c_str(), "a");
        if (file) {
            std::fputc(byte, file);
            std::fclose(file);
        }
    }
}

int ends()
{
    takeTerminal(false);
    writeAll("\033[H\033[2JEnds agent\r\n\u276f ");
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
        std::fprintf(stderr, "usage: %s prompt|lines|key|asks|fold|silent|ends LOG [GATES]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    g_log = argv[2];
    g_gates = argc > 3 ? argv[3] : "";
    ::tcgetattr(STDIN_FILENO, &g_saved);
    struct sigaction continued {};
    continued.sa_handler = onContinue;
    ::sigaction(SIGCONT, &continued, nullptr);
    if (mode == "prompt") {
        return prompt();
    }
    if (mode == "lines") {
        return lines();
    }
    if (mode == "asks") {
        return asks();
    }
    if (mode == "silent") {
        return silent();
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
