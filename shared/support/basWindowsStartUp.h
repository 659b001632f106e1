#pragma once

#include <QString>

// The per-user entries that start programs at log-on: on this desktop the
// autostart files $XDG_CONFIG_HOME/autostart/<name>.desktop.
namespace basWindowsStartUp {

// The command of the entry `name`; empty when the file is missing, has no
// "Exec=" line or is switched off with "Hidden=true".
QString ReadRunEntry(const QString &name);
// Creates or replaces the entry; failures are ignored.
void WriteRunEntry(const QString &name, const QString &command);

QString RunEntryPath(const QString &name);

} // namespace basWindowsStartUp
