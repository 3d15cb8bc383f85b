// Console mode: any command line (one argument per input line) is parsed, and a parsed
// one runs against a scripted host, ending with one of the three exit codes.
#include <cstddef>
#include <cstdint>

#include "app/console_options.h"
#include "app/console_run.h"
#include "tests/console/fakehost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    QStringList args{QStringLiteral("tebrix")};
    for (const QString &a : text.split(QLatin1Char('\n')))
        args << a;
    ConsoleOptions options;
    if (!options.parse(args))
        return 0;
    FakeHost host;
    const int code = ConsoleRun(options.parser(), host).run();
    if (code != ConsoleExit::Ok && code != ConsoleExit::Rejected && code != ConsoleExit::Failed)
        __builtin_trap();
    return 0;
}
