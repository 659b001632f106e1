#include "FilesChooser.h"

#include "frmFiles.h"

FilesChooser::FilesChooser(const AppSettings &settings, MessageBoxService &messageBoxes)
    : m_settings(settings)
    , m_messageBoxes(messageBoxes)
{
}

void FilesChooser::open(const std::shared_ptr<MailProcessor> &processor)
{
    frmFiles::Show(processor, m_settings, &m_messageBoxes);
}

void FilesChooser::close()
{
    // While files are being added the chooser refuses to close; it then keeps
    // its processor until the user closes it.
    if (frmFiles *chooser = frmFiles::Current())
        chooser->close();
}
