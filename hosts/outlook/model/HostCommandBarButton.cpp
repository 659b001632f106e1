/*
 * Implements a command bar button. Each visible change reaches the window through the bar's
 * changed(), and click() raises the Click event as a user's click would. The button holds its bar
 * only weakly, so Parent raises once the bar is destroyed.
 */
#include "HostCommandBarButton.h"

#include "HostCommandBar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

HostCommandBarButton::HostCommandBarButton(const std::shared_ptr<HostCommandBar> &bar, int id, QString caption)
    : m_bar(bar)
    , m_id(id)
    , m_caption(std::move(caption))
{
}

void *HostCommandBarButton::QueryInterface(std::string_view iid)
{
    // Answers both the button and the general control interface, so controls found through
    // FindControl or Controls.Item can be cast to a button.
    return comQuery<Outlook::ICommandBarButton, Outlook::ICommandBarControl>(this, iid);
}

void HostCommandBarButton::changed()
{
    if (auto bar = m_bar.lock())
        bar->changed();
}

void HostCommandBarButton::setCaption(const QString &value)
{
    m_caption = value;
    changed();
}

void HostCommandBarButton::setTag(const QString &value)
{
    // The tag is not drawn, so setting it calls no changed().
    m_tag = value;
}

void HostCommandBarButton::setEnabled(bool value)
{
    m_enabled = value;
    changed();
}

void HostCommandBarButton::setVisible(bool value)
{
    m_visible = value;
    changed();
}

std::shared_ptr<Outlook::ICommandBar> HostCommandBarButton::Parent()
{
    auto bar = m_bar.lock();
    if (!bar)
        throw ComError(ComError::ItemMovedOrDeleted, QStringLiteral("CommandBarButton.Parent"),
                       QStringLiteral("The control's bar no longer exists."));
    return bar;
}

void HostCommandBarButton::setStyle(int value)
{
    m_style = value;
    changed();
}

void HostCommandBarButton::PasteFace()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // When the clipboard holds no picture, it raises and the current face is kept.
    if (!data || !data->hasImage())
        throw ComError(ComError::OperationFailed, QStringLiteral("CommandBarButton.PasteFace"),
                       QStringLiteral("The clipboard holds no picture."));
    m_face = qvariant_cast<QImage>(data->imageData());
    changed();
}

bool HostCommandBarButton::click()
{
    // Handlers may set the flag to true to suppress the built-in action; the flag starts false so
    // that no handlers means the action runs.
    bool cancelDefault = false;
    m_click.raise(std::static_pointer_cast<Outlook::ICommandBarButton>(shared_from_this()), cancelDefault);
    return !cancelDefault;
}
