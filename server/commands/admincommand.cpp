// admin add --org CODE --email EMAIL --name NAME --password-stdin [--kdf-iterations N]
#include "commandcontext.h"
#include "organisationservice.h"
#include "serviceerror.h"

#include <cstdio>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {
// One line from standard input, without its line end; typed at a terminal, it is not echoed.
QString readPassword(const CommandContext& c) {
    // The echo is touched only when the old settings could be read, because they are what is put
    // back afterwards. Input from a pipe gets no prompt.
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        // The prompt goes to standard error, which keeps standard output for the command's result.
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
        termios quiet = saved;
        // Only the echo is turned off; line editing such as backspace keeps working.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    // ch is an int so that EOF differs from the byte 0xff. The end of input ends the password as a
    // newline does, and no input gives an empty one.
    for (int ch; (ch = std::fgetc(stdin)) != EOF && ch != '\n';)
        line.push_back(char(ch));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The Enter key was not echoed either, so this ends the prompt's line.
        c.note(QString());
    }
    // Drops the rest of a CR LF line end: "abc\r\n" gives "abc".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}
} // namespace

void runAdminAccountCommand(CommandContext& c) {
    // The cost of the password's hash, as serve takes it.
    int iterations = PasswordHasher::defaultIterations;
    // Checked before the password is read, so a bad number is refused without a prompt. For 0 the
    // runner prints "--kdf-iterations must be a number from 1 to 10000000".
    if (const auto text = c.command.optional(QStringLiteral("--kdf-iterations"))) {
        bool ok = false;
        iterations = text->toInt(&ok);
        if (!ok || iterations < 1 || iterations > 10'000'000)
            throw ServiceError(QList<FieldProblem>{
                {QStringLiteral("kdf-iterations"), QStringLiteral("must be a number from 1 to 10000000")}});
    }
    const QString password = readPassword(c);
    OrganisationService organisations(c.db, c.clock, PasswordHasher(iterations));
    const auto outcome = organisations.addAdministrator(c.actor, c.command.value(QStringLiteral("--org")),
                                                        c.command.value(QStringLiteral("--email")),
                                                        c.command.value(QStringLiteral("--name")), password);
    c.print(outcome.changed
                ? QStringLiteral("administrator %1 of %2 added")
                      .arg(outcome.value.email, outcome.value.organisationCode)
                : QStringLiteral(
                      "administrator %1 of %2 already exists (nothing changed; the password is as it was)")
                      .arg(outcome.value.email, outcome.value.organisationCode));
}
