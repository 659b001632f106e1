#pragma once

#include <memory>

class MailProcessor;

// The attachment chooser as the plug-in uses it: opened for the processor of
// the window whose button was clicked, closed when Outlook Express ends.
class AttachmentChooser
{
public:
    virtual ~AttachmentChooser() = default;
    virtual void open(const std::shared_ptr<MailProcessor> &processor) = 0;
    // Closes it if it is open; it lets go of its processor.
    virtual void close() = 0;
};
