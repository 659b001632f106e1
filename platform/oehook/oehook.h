/* The Outlook Express hook library as the plug-in sees it: liboehook.so,
 * loaded with dlopen from the plug-in's own folder. Everything the plug-in may
 * rely on is in this file; how the library reaches Outlook Express is its own
 * business.
 *
 * Objects:
 *   oehook_init     the initialisation object: raises on_init_oex when Outlook
 *                   Express has started with the hook in place and
 *                   on_shutdown_oex when it has ended (also when it died);
 *   oehook_oe       the root object of one run of Outlook Express: raises
 *                   on_new_msg_wnd and on_send_button_msg_wnd_clicked, gives
 *                   the message of a window and the message-window toolbar;
 *   oehook_toolbar  a toolbar present in every message window;
 *   oehook_button   a button placed on a toolbar in every message window:
 *                   raises on_msg_wnd_click with the window's id;
 *   oehook_message  the message of one message window.
 *
 * Threads: create the initialisation object on a thread that runs a Qt event
 * loop and use every object from that thread only. Events are delivered from
 * that loop, one at a time and never inside a call into the library, so a
 * handler may call the library freely. An event raised while a handler runs
 * (for example inside a modal dialog of the handler) waits until the handler
 * has returned.
 *
 * Objects of one run of Outlook Express stop working when it ends: their calls
 * answer OEHOOK_E_NOT_ATTACHED. Release them all the same. Every object is
 * released by its creator; releasing a null pointer does nothing.
 *
 * Texts are UTF-8 with an explicit size. Texts handed out by the library are
 * freed with free_text.
 */
#ifndef PORVALO_OEHOOK_H
#define PORVALO_OEHOOK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OEHOOK_LIBRARY_FILE "liboehook.so"
#define OEHOOK_ENTRY_POINT "oehook_get_api"
#define OEHOOK_API_VERSION 1

/* The toolbar kind that is present in every message window. */
#define OEHOOK_MSGWND_TOOLBAR 2
/* The style value of a window in which a new message is written. */
#define OEHOOK_STYLE_NEW_MESSAGE 2

typedef int32_t oehook_result;
enum {
    OEHOOK_OK = 0,
    OEHOOK_E_INVALID_ARGUMENT = 1,
    OEHOOK_E_NOT_ATTACHED = 2,   /* Outlook Express is not running with the hook, or this object's run has ended */
    OEHOOK_E_NO_SUCH_WINDOW = 3, /* the message window has closed */
    OEHOOK_E_TIMEOUT = 4,        /* Outlook Express did not answer in time; the run counts as ended */
    OEHOOK_E_REFUSED = 5,        /* Outlook Express refused the call */
    OEHOOK_E_TOO_LARGE = 6,      /* a text above OEHOOK_MAX_TEXT */
    OEHOOK_E_NO_MEMORY = 7
};

/* The largest text the library hands over in either direction, in bytes. */
#define OEHOOK_MAX_TEXT (8 * 1024 * 1024)

typedef struct oehook_init oehook_init;
typedef struct oehook_oe oehook_oe;
typedef struct oehook_toolbar oehook_toolbar;
typedef struct oehook_button oehook_button;
typedef struct oehook_message oehook_message;

typedef struct oehook_text {
    char *data; /* NUL after the last byte; the text itself may hold NUL bytes */
    size_t size;
} oehook_text;

typedef struct oehook_init_events {
    void *context;
    void (*on_init_oex)(void *context);
    void (*on_shutdown_oex)(void *context);
} oehook_init_events;

typedef struct oehook_oe_events {
    void *context;
    void (*on_new_msg_wnd)(void *context, int32_t msg_wnd_id);
    /* Send was clicked; the message has not left yet. *hold_back starts at 0;
     * setting it to 1 keeps the message in its window unsent. */
    void (*on_send_button_msg_wnd_clicked)(void *context, int32_t msg_wnd_id, int32_t *hold_back);
} oehook_oe_events;

typedef struct oehook_button_events {
    void *context;
    void (*on_msg_wnd_click)(void *context, int32_t msg_wnd_id);
} oehook_button_events;

typedef struct oehook_api {
    int32_t version;
    /* A short English text for a result code; never null. */
    const char *(*describe)(oehook_result result);
    void (*free_text)(oehook_text *text);

    /* The initialisation object starts watching for Outlook Express at once.
     * The events structure is copied. */
    oehook_result (*init_create)(const oehook_init_events *events, oehook_init **out);
    void (*init_release)(oehook_init *init);

    /* Valid between on_init_oex and on_shutdown_oex. Windows that are open
     * already are announced through on_new_msg_wnd too. */
    oehook_result (*oe_create)(oehook_init *init, const oehook_oe_events *events, oehook_oe **out);
    void (*oe_release)(oehook_oe *oe);
    oehook_result (*oe_get_message)(oehook_oe *oe, int32_t msg_wnd_id, oehook_message **out);
    oehook_result (*oe_get_msg_wnd_toolbar)(oehook_oe *oe, int32_t kind, oehook_toolbar **out);

    void (*toolbar_release)(oehook_toolbar *toolbar);
    /* The two settings that make the toolbar take a plug-in's button: shown
     * in the window (1), and small buttons with the caption beside the
     * picture rather than large ones (large 0). */
    oehook_result (*toolbar_set_shown)(oehook_toolbar *toolbar, int32_t shown);
    oehook_result (*toolbar_set_large_buttons)(oehook_toolbar *toolbar, int32_t large);
    oehook_result (*toolbar_get_id)(oehook_toolbar *toolbar, int32_t *id);

    /* A button object; it appears in the windows once placed. Releasing it
     * takes it off the toolbar. */
    oehook_result (*button_create)(oehook_oe *oe, const oehook_button_events *events, oehook_button **out);
    void (*button_release)(oehook_button *button);
    /* The bitmaps are files the host reads: the picture and the picture shown
     * while the pointer is over the button. */
    oehook_result (*button_place)(oehook_button *button, int32_t toolbar_id, const char *caption,
                                  const char *bitmap_path, const char *hot_bitmap_path);

    void (*message_release)(oehook_message *message);
    oehook_result (*message_get_style)(oehook_message *message, int32_t *style);
    /* The window's addresses as one text, separated by ",", ";" or ":". */
    oehook_result (*message_get_recipients)(oehook_message *message, oehook_text *out);
    oehook_result (*message_get_subject)(oehook_message *message, oehook_text *out);
    oehook_result (*message_get_html_body)(oehook_message *message, oehook_text *out);
    oehook_result (*message_set_html_body)(oehook_message *message, const char *data, size_t size);
} oehook_api;

/* The library's only exported symbol: the functions of interface `version`,
 * or null when the library does not offer that version. */
typedef const oehook_api *(*oehook_get_api_fn)(int32_t version);
const oehook_api *oehook_get_api(int32_t version);

#ifdef __cplusplus
}
#endif

#endif
