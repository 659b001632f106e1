// The exported face of liboehook.so: the functions of oehook.h over a
// HookConnection to Outlook Express.
#include "HookConnection.h"
#include "OEHookObjects.h"
#include "oehook.h"

#include <QCborMap>
#include <QCborValue>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The same key strings as OEHookWire's.
const QString kOperation = QStringLiteral("o");
const QString kWindow = QStringLiteral("w");
const QString kButton = QStringLiteral("b");
const QString kInteger = QStringLiteral("i");
const QString kText = QStringLiteral("t");

// The host reads bitmap files by these paths; a path is short.
constexpr size_t kMaxPath = 4096;
// Caption length in bytes, before UTF-8 decoding.
constexpr size_t kMaxCaption = 256;

QCborMap request(const char *operation)
{
    QCborMap map;
    map.insert(kOperation, QString::fromLatin1(operation));
    return map;
}

// strnlen reads at most limit + 1 bytes, so a text of exactly limit bytes passes and a 300-byte
// caption against 256 gives 257 and fails; null fails too.
bool boundedText(const char *text, size_t limit, QString *out)
{
    if (!text)
        return false;
    const size_t size = ::strnlen(text, limit + 1);
    if (size > limit)
        return false;
    *out = QString::fromUtf8(text, static_cast<qsizetype>(size));
    return true;
}

const char *describe(oehook_result result)
{
    switch (result) {
    case OEHOOK_OK:
        return "Done";
    case OEHOOK_E_INVALID_ARGUMENT:
        return "An argument is not valid";
    case OEHOOK_E_NOT_ATTACHED:
        return "Outlook Express is not running with the hook in place";
    case OEHOOK_E_NO_SUCH_WINDOW:
        return "The message window has closed";
    case OEHOOK_E_TIMEOUT:
        return "Outlook Express did not answer in time";
    case OEHOOK_E_REFUSED:
        return "Outlook Express refused the call";
    case OEHOOK_E_TOO_LARGE:
        return "The text is too large";
    case OEHOOK_E_NO_MEMORY:
        return "Out of memory";
    default:
        return "Unknown error";
    }
}

// The fields are reset, so freeing the same text twice frees null the second time.
void free_text(oehook_text *text)
{
    if (!text)
        return;
    std::free(text->data);
    text->data = nullptr;
    text->size = 0;
}

oehook_result init_create(const oehook_init_events *events, oehook_init **out)
{
    if (!events || !out)
        return OEHOOK_E_INVALID_ARGUMENT;
    auto *init = new (std::nothrow) oehook_init;
    if (!init)
        return OEHOOK_E_NO_MEMORY;
    // make_shared is needed for shared_from_this in dispatch; start() begins knocking right away.
    init->connection = std::make_shared<HookConnection>(*events);
    init->connection->start();
    *out = init;
    return OEHOOK_OK;
}

void init_release(oehook_init *init)
{
    if (!init)
        return;
    // Stops events and new runs; handles still holding the connection keep it alive.
    init->connection->close();
    delete init;
}

oehook_result oe_create(oehook_init *init, const oehook_oe_events *events, oehook_oe **out)
{
    if (!init || !events || !out)
        return OEHOOK_E_INVALID_ARGUMENT;
    // With no run, run() gives 0 and call() answers NOT_ATTACHED.
    const quint64 run = init->connection->run();
    const oehook_result result = init->connection->call(run, request("root"));
    if (result != OEHOOK_OK)
        return result;
    auto *oe = new (std::nothrow) oehook_oe{init->connection, run, *events};
    if (!oe)
        return OEHOOK_E_NO_MEMORY;
    // Registered so NewWindow and Send events reach this root's callbacks.
    init->connection->addRoot(oe);
    *out = oe;
    return OEHOOK_OK;
}

void oe_release(oehook_oe *oe)
{
    if (!oe)
        return;
    oe->connection->removeRoot(oe);
    delete oe;
}

oehook_result oe_get_message(oehook_oe *oe, int32_t msg_wnd_id, oehook_message **out)
{
    if (!oe || !out)
        return OEHOOK_E_INVALID_ARGUMENT;
    QCborMap call = request("message");
    call.insert(kWindow, msg_wnd_id);
    // The host must confirm the window before a handle is made; afterwards every call checks the
    // stored run.
    const oehook_result result = oe->connection->call(oe->run, call);
    if (result != OEHOOK_OK)
        return result;
    auto *message = new (std::nothrow) oehook_message{oe->connection, oe->run, msg_wnd_id};
    if (!message)
        return OEHOOK_E_NO_MEMORY;
    *out = message;
    return OEHOOK_OK;
}

oehook_result oe_get_msg_wnd_toolbar(oehook_oe *oe, int32_t kind, oehook_toolbar **out)
{
    if (!oe || !out)
        return OEHOOK_E_INVALID_ARGUMENT;
    QCborMap call = request("toolbar");
    call.insert(kInteger, kind);
    QCborMap reply;
    const oehook_result result = oe->connection->call(oe->run, call, &reply);
    if (result != OEHOOK_OK)
        return result;
    auto *toolbar = new (std::nothrow)
        oehook_toolbar{oe->connection, oe->run, static_cast<qint32>(reply.value(kInteger).toInteger())};
    if (!toolbar)
        return OEHOOK_E_NO_MEMORY;
    *out = toolbar;
    return OEHOOK_OK;
}

void toolbar_release(oehook_toolbar *toolbar)
{
    delete toolbar;
}

oehook_result toolbar_setting(oehook_toolbar *toolbar, const char *name, int32_t value)
{
    if (!toolbar)
        return OEHOOK_E_INVALID_ARGUMENT;
    QCborMap call = request("toolbar-set");
    call.insert(kInteger, toolbar->id);
    call.insert(QStringLiteral("n"), QString::fromLatin1(name));
    // Any nonzero value is sent as true.
    call.insert(QStringLiteral("v"), value != 0);
    return toolbar->connection->call(toolbar->run, call);
}

oehook_result toolbar_set_shown(oehook_toolbar *toolbar, int32_t shown)
{
    return toolbar_setting(toolbar, "shown", shown);
}

oehook_result toolbar_set_large_buttons(oehook_toolbar *toolbar, int32_t large)
{
    return toolbar_setting(toolbar, "large", large);
}

oehook_result toolbar_get_id(oehook_toolbar *toolbar, int32_t *id)
{
    if (!toolbar || !id)
        return OEHOOK_E_INVALID_ARGUMENT;
    // The id is local, but it is still refused once its run has ended.
    if (!toolbar->connection->isRun(toolbar->run))
        return OEHOOK_E_NOT_ATTACHED;
    *id = toolbar->id;
    return OEHOOK_OK;
}

oehook_result button_create(oehook_oe *oe, const oehook_button_events *events, oehook_button **out)
{
    if (!oe || !events || !out)
        return OEHOOK_E_INVALID_ARGUMENT;
    if (!oe->connection->isRun(oe->run))
        return OEHOOK_E_NOT_ATTACHED;
    // No round trip: ids come from the connection's counter, starting at 1.
    auto *button = new (std::nothrow) oehook_button{oe->connection, oe->run, oe->connection->nextButtonId(), *events};
    if (!button)
        return OEHOOK_E_NO_MEMORY;
    oe->connection->addButton(button->id, button);
    *out = button;
    return OEHOOK_OK;
}

void button_release(oehook_button *button)
{
    if (!button)
        return;
    // Removed first, so a click still queued for this button finds nothing; the unplace notice is
    // dropped if the run has ended.
    button->connection->removeButton(button->id);
    QCborMap notice = request("unplace");
    notice.insert(kButton, static_cast<qint64>(button->id));
    button->connection->notice(button->run, notice);
    delete button;
}

oehook_result button_place(oehook_button *button, int32_t toolbar_id, const char *caption, const char *bitmap_path,
                           const char *hot_bitmap_path)
{
    QString captionText, bitmap, hot;
    // All three texts are required and bounded; a null bitmap path fails like an over-long one.
    if (!button || !boundedText(caption, kMaxCaption, &captionText) || !boundedText(bitmap_path, kMaxPath, &bitmap)
        || !boundedText(hot_bitmap_path, kMaxPath, &hot))
        return OEHOOK_E_INVALID_ARGUMENT;
    QCborMap call = request("place");
    call.insert(kButton, static_cast<qint64>(button->id));
    call.insert(kInteger, toolbar_id);
    call.insert(QStringLiteral("c"), captionText);
    call.insert(QStringLiteral("p"), bitmap);
    call.insert(QStringLiteral("h"), hot);
    return button->connection->call(button->run, call);
}

void message_release(oehook_message *message)
{
    delete message;
}

oehook_result message_get_style(oehook_message *message, int32_t *style)
{
    if (!message || !style)
        return OEHOOK_E_INVALID_ARGUMENT;
    QCborMap call = request("style");
    call.insert(kWindow, message->window);
    QCborMap reply;
    const oehook_result result = message->connection->call(message->run, call, &reply);
    if (result == OEHOOK_OK)
        *style = static_cast<int32_t>(reply.value(kInteger).toInteger());
    return result;
}

oehook_result message_text(oehook_message *message, const char *operation, oehook_text *out)
{
    if (!message || !out)
        return OEHOOK_E_INVALID_ARGUMENT;
    // Cleared first, so every failure leaves an empty text the caller may pass to free_text.
    out->data = nullptr;
    out->size = 0;
    QCborMap call = request(operation);
    call.insert(kWindow, message->window);
    QCborMap reply;
    const oehook_result result = message->connection->call(message->run, call, &reply);
    if (result != OEHOOK_OK)
        return result;
    const QCborValue value = reply.value(kText);
    // The host must send a byte string; anything else counts as refused.
    if (!value.isByteArray())
        return OEHOOK_E_REFUSED;
    const QByteArray bytes = value.toByteArray();
    if (bytes.size() > OEHOOK_MAX_TEXT)
        return OEHOOK_E_TOO_LARGE;
    // One extra byte holds a terminating NUL, so data is also a C string; size excludes it.
    char *data = static_cast<char *>(std::malloc(static_cast<size_t>(bytes.size()) + 1));
    if (!data)
        return OEHOOK_E_NO_MEMORY;
    std::memcpy(data, bytes.constData(), static_cast<size_t>(bytes.size()));
    data[bytes.size()] = '\0';
    out->data = data;
    out->size = static_cast<size_t>(bytes.size());
    return OEHOOK_OK;
}

oehook_result message_get_recipients(oehook_message *message, oehook_text *out)
{
    return message_text(message, "recipients", out);
}

oehook_result message_get_subject(oehook_message *message, oehook_text *out)
{
    return message_text(message, "subject", out);
}

oehook_result message_get_html_body(oehook_message *message, oehook_text *out)
{
    return message_text(message, "body", out);
}

oehook_result message_set_html_body(oehook_message *message, const char *data, size_t size)
{
    // Null data is accepted with size 0 and sends an empty body.
    if (!message || (!data && size > 0))
        return OEHOOK_E_INVALID_ARGUMENT;
    if (size > OEHOOK_MAX_TEXT)
        return OEHOOK_E_TOO_LARGE;
    QCborMap call = request("set-body");
    call.insert(kWindow, message->window);
    call.insert(kText, QByteArray(data, static_cast<qsizetype>(size)));
    return message->connection->call(message->run, call);
}

// Initialised by position, so the order must match the fields of oehook_api.
const oehook_api kApi = {
    OEHOOK_API_VERSION,
    describe,
    free_text,
    init_create,
    init_release,
    oe_create,
    oe_release,
    oe_get_message,
    oe_get_msg_wnd_toolbar,
    toolbar_release,
    toolbar_set_shown,
    toolbar_set_large_buttons,
    toolbar_get_id,
    button_create,
    button_release,
    button_place,
    message_release,
    message_get_style,
    message_get_recipients,
    message_get_subject,
    message_get_html_body,
    message_set_html_body,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const oehook_api *oehook_get_api(int32_t version)
{
    // Any other version gets null, not a table of a different layout.
    return version == OEHOOK_API_VERSION ? &kApi : nullptr;
}
