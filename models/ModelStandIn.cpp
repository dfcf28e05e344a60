// A stand-in for a device model's application: a small window that names its
// model and the path it was started with, open until the user closes it.
//
// When TOLMA_MODEL_REPORT names a folder, the program also writes what it
// received (arguments, working directory, process id and the value of
// TOLMA_MODEL_PROBE) to <folder>/<pid>.json, so that the launcher's tests can
// see exactly how it was started.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSaveFile>
#include <QStringList>

namespace {

void writeReport(const QString &folder, const QStringList &arguments)
{
    QJsonObject report;
    report.insert(QStringLiteral("model"), QStringLiteral(TOLMA_MODEL_NAME));
    report.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    report.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(arguments));
    report.insert(QStringLiteral("workingDirectory"), QDir::currentPath());
    report.insert(QStringLiteral("probe"), qEnvironmentVariable("TOLMA_MODEL_PROBE"));

    QSaveFile file(QDir(folder).filePath(QString::number(QCoreApplication::applicationPid())
                                         + QStringLiteral(".json")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(report).toJson());
        file.commit();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Taken before QApplication strips the toolkit's own options.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QApplication application(argc, argv);

    const QString reportFolder = qEnvironmentVariable("TOLMA_MODEL_REPORT");
    if (!reportFolder.isEmpty())
        writeReport(reportFolder, arguments);

    const QString path = arguments.value(1);
    QLabel window(QStringLiteral("%1\n%2").arg(QStringLiteral(TOLMA_MODEL_NAME), path));
    window.setObjectName(QStringLiteral("modelWindow"));
    window.setWindowTitle(QStringLiteral(TOLMA_MODEL_NAME));
    window.setAlignment(Qt::AlignCenter);
    window.setMargin(24);
    window.show();
    return application.exec();
}
