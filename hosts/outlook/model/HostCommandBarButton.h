#pragma once

#include "OutlookObjectModel.h"

#include <QImage>

class HostCommandBar;

// A button on a command bar: the window's built-in ones and those add-ins add.
class HostCommandBarButton : public Outlook::ICommandBarButton, public std::enable_shared_from_this<HostCommandBarButton>
{
public:
    HostCommandBarButton(const std::shared_ptr<HostCommandBar> &bar, int id, QString caption);

    void *QueryInterface(std::string_view iid) override;

    int Id() override { return m_id; }
    int Type() override { return Outlook::msoControlButton; }
    QString Caption() override { return m_caption; }
    void setCaption(const QString &value) override;
    QString Tag() override { return m_tag; }
    void setTag(const QString &value) override;
    bool Enabled() override { return m_enabled; }
    void setEnabled(bool value) override;
    bool Visible() override { return m_visible; }
    void setVisible(bool value) override;
    std::shared_ptr<Outlook::ICommandBar> Parent() override;
    int Style() override { return m_style; }
    void setStyle(int value) override;
    void PasteFace() override;
    ComEvent<std::shared_ptr<Outlook::ICommandBarButton>, bool &> &Click() override { return m_click; }

    // The host's own side.
    QImage face() const { return m_face; }
    std::shared_ptr<HostCommandBar> bar() const { return m_bar.lock(); }
    // Raises Click as a user's click does; true unless a handler cancelled
    // the built-in action.
    bool click();

private:
    void changed();

    std::weak_ptr<HostCommandBar> m_bar;
    int m_id;
    QString m_caption;
    QString m_tag;
    bool m_enabled = true;
    bool m_visible = true;
    int m_style = Outlook::msoButtonCaption;
    QImage m_face;
    ComEvent<std::shared_ptr<Outlook::ICommandBarButton>, bool &> m_click;
};
