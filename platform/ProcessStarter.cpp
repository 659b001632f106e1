#include "ProcessStarter.h"

#include <QProcess>

namespace {

class SystemProcessStarter : public ProcessStarter
{
public:
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        // The started program outlives its starter and must not hold the
        // starter's terminal or pipes open; it writes its own log.
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        return process.startDetached();
    }
};

} // namespace

ProcessStarter &ProcessStarter::system()
{
    static SystemProcessStarter starter;
    return starter;
}
