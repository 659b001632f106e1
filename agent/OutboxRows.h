#pragma once

#include "Email.h"

#include <QList>
#include <QLocale>
#include <QString>

class EmailQueue;

// What the outbox list shows of the queue, without the list: one row per
// readable queued e-mail (recipients, subject, when it was queued) tagged
// with the e-mail's ID. No widget code.
class OutboxRows
{
public:
    // A cell shows at most this much of a very long subject or recipient list.
    static constexpr int kMaxCellCharacters = 1000;

    struct Row
    {
        QString to;
        QString subject;
        QString sent;
        QString id;
    };

    // The rows of the queue as it is now. Damaged files and files that
    // vanish while they are read are left out; raises AppError when the
    // queue cannot be read at all.
    static QList<Row> read(EmailQueue &queue, const QLocale &locale);
    // One e-mail's row; raises AppError when its queue file is gone.
    static Row rowFor(const Email &email, const QLocale &locale);
};
