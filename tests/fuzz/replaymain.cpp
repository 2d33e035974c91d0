// Feeds every file of the given corpus folders once to the target, without mutation: the
// ordinary build keeps every input that ever failed fixed, with no fuzzing engine needed.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Takes the place of the fuzzing engine's own main: it sets the linked target up once, gathers and
// sorts the input paths, then runs them in one process, where a broken property aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files.append(it.next());
        } else {
            // A path that does not exist also lands here and ends the run with 2 when it fails to
            // open.
            files.append(path);
        }
    }
    // Directory iteration has no fixed order, and a target may carry state from one input to the
    // next.
    files.sort();
    // Folders without files count as a failure, not as a pass over zero inputs.
    if (files.isEmpty()) {
        std::fprintf(stderr, "no inputs given\n");
        return 2;
    }
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 2;
        }
        const QByteArray input = file.readAll();
        // Printed before the call, so after an abort the last replay line names the input.
        std::fprintf(stderr, "replay %s\n", qPrintable(QDir(QDir::currentPath()).relativeFilePath(path)));
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
    }
    std::fprintf(stderr, "replayed %lld inputs\n", static_cast<long long>(files.size()));
    return 0;
}
