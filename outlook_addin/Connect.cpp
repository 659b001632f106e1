/*
 * Connects Outlook to the add-in. OnConnection passes Outlook's application object and the
 * add-in's ProgID to frmAddIn::instance(), and OnDisconnection lets go of them. A process-wide
 * atomic counter tracks how many Connect objects exist.
 */
#include "Connect.h"

#include "OutlookObjectModel.h"
#include "frmAddIn.h"

#include <atomic>

namespace {

std::atomic<int> g_live{0};

} // namespace

Connect::Connect()
{
    ++g_live;
}

Connect::~Connect()
{
    --g_live;
}

int Connect::liveObjects()
{
    return g_live.load();
}

void *Connect::QueryInterface(std::string_view iid)
{
    return comQuery<IDTExtensibility2>(this, iid);
}

void Connect::OnConnection(const ComPtr &Application, int, const std::shared_ptr<IAddIn> &AddInInst, QVariantList &)
{
    QString progId;
    // AddInInst may be null, and then the ProgID stays empty.
    try {
        if (AddInInst)
            progId = AddInInst->ProgId();
    } catch (...) {
        // The ProgID is only remembered; the add-in works without it.
    }
    frmAddIn::instance().InitHandler(comCast<Outlook::IApplication>(Application), progId);
}

void Connect::OnDisconnection(int, QVariantList &)
{
    frmAddIn::instance().UnInitHandler();
}

void Connect::OnAddInsUpdate(QVariantList &)
{
}

void Connect::OnStartupComplete(QVariantList &)
{
}

void Connect::OnBeginShutdown(QVariantList &)
{
}
