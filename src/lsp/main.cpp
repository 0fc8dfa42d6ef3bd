// assemble-lsp: the language server over standard input and output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

#include "lsp/command_line.h"
#include "lsp/server.h"

namespace {

constexpr std::string_view usage =
    "Usage: assemble-lsp [--log FILE]\n"
    "\tA language server for the assembly language, over standard input and output\n";

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::FILE* log = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const command_option* option = find_option(lsp_option_table, argument);
        if (option == nullptr) {
            std::fprintf(stderr, "Unknown option '%s'\n", argv[i]);
            std::fwrite(usage.data(), 1, usage.size(), stderr);
            return 1;
        }
        if (argument == "--version") {
            std::fputs("assemble-lsp " ASSEMBLE_VERSION "\n", stdout);
            return 0;
        }
        if (argument == "--help") {
            std::fwrite(usage.data(), 1, usage.size(), stdout);
            return 0;
        }
        if (argument == "--log") {
            if (i + 1 == argc) {
                std::fputs("Option --log needs a value\n", stderr);
                std::fwrite(usage.data(), 1, usage.size(), stderr);
                return 1;
            }
            log = std::fopen(argv[++i], "a");
            if (log == nullptr) {
                std::fprintf(stderr, "Could not open log file %s: %s\n", argv[i], std::strerror(errno));
                return 1;
            }
            continue;
        }
        // --stdio: what many clients pass; standard input and output are the only channel.
    }
    language_server server([log](std::string_view direction, std::string_view body) {
        if (log == nullptr)
            return;
        std::fprintf(log, "%.*s %zu: ", static_cast<int>(direction.size()), direction.data(), body.size());
        std::fwrite(body.data(), 1, body.size(), log);
        std::fputc('\n', log);
        std::fflush(log);
    });
    static char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const auto send = [](std::string_view message) { return write_all(STDOUT_FILENO, message); };
        if (!server.receive({buffer, static_cast<std::size_t>(got)}, send))
            break;
        if (server.exited())
            break;
    }
    if (log != nullptr)
        std::fclose(log);
    // The input ended without exit: as an exit without shutdown.
    return server.exited() ? server.exit_status() : 1;
}
