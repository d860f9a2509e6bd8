#pragma once

#include "install_facts.h"
#include "plist_file.h"

#include <QByteArray>
#include <QString>

#include <filesystem>

// Small readers for what the installer leaves on disk.
namespace agentfile {

QByteArray bytes(const QString &path);
// Permission bits (e.g. 0600), or -1 when the path does not exist.
int mode(const QString &path);
std::filesystem::file_time_type modified(const QString &path);
void setModified(const QString &path, std::filesystem::file_time_type time);
void setMode(const QString &path, int mode);
void writeBytes(const QString &path, const QByteArray &bytes);
void writeBinary(const QString &path, plist_t node);

// Every key and value the agent property list must hold for these facts.
void expectAgentFor(const InstallFacts &facts, plist_t agent);

} // namespace agentfile
