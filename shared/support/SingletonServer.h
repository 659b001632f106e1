#pragma once

#include <QString>

class AppSettings;
class ApplicationLog;
class EmailQueue;

// The process-wide shared instances, each created on first use and kept for
// the life of the process. Creating the settings does not refresh them: each
// program's start-up calls RefreshSettings once.
namespace SingletonServer {

// Names the log files of this program; set before the first SharedLog().
void SetProductName(const QString &productName);
QString ProductName();

ApplicationLog &SharedLog();
AppSettings &SharedSettings();
EmailQueue &SharedQueue();

} // namespace SingletonServer
