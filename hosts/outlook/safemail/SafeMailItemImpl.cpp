/*
 * Binds the safe item to a mail item and hands that mail interface to the forwarding members.
 */
#include "SafeMailItemImpl.h"

void SafeMailItemImpl::setItem(const ComPtr &item)
{
    auto mail = comCast<Outlook::IMailItem>(item);
    if (!mail)
        throw ComError(ComError::OperationFailed, QStringLiteral("SafeMailItem.Item"),
                       QStringLiteral("The object is not a mail item."));
    m_object = item;
    m_item = std::move(mail);
}

std::shared_ptr<Outlook::IMailItem> SafeMailItemImpl::item() const
{
    // Until setItem succeeds, every forwarding member throws this object-not-set error.
    if (!m_item)
        throw ComError(ComError::ObjectVariableNotSet, QStringLiteral("SafeMailItem"),
                       QStringLiteral("Object variable or With block variable not set"));
    return m_item;
}
