#pragma once

#include "AttachmentChooser.h"

class AppSettings;
class MessageBoxService;

// The shared attachment chooser (frmFiles) for Tessick, with Tessick's
// settings and message boxes.
class FilesChooser : public AttachmentChooser
{
public:
    FilesChooser(const AppSettings &settings, MessageBoxService &messageBoxes);

    void open(const std::shared_ptr<MailProcessor> &processor) override;
    void close() override;

private:
    const AppSettings &m_settings;
    MessageBoxService &m_messageBoxes;
};
