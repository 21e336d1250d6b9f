/* The engine interface between the program and the application library.
 *
 * The application library exports one function, vindrel_engine_get_api, that
 * returns a table of plain C functions. Only C types cross this boundary: the
 * program and the library may be built by different compilers (the Windows
 * program has no Qt at all), so no C++ object, exception or allocation ever
 * passes through it.
 *
 * Windows are named by native window ids: an HWND on Windows, an X11 window on
 * Linux. The program passes its main window's id when it creates the view
 * controller; the library makes its view a child of that window and hands the
 * view's own id back, by which the program embeds, sizes and focuses it.
 *
 * Threads and the event loop: every function is called on the program's UI
 * thread, and every callback is made on that thread. The program runs the
 * thread's event loop, never the library: on Windows its message loop
 * (GetMessageW, DispatchMessageW) also delivers the engine's messages; a host
 * built on Qt runs QGuiApplication::exec(). A program without Qt makes no
 * application object: create_view_controller makes one when there is none.
 */
#ifndef VINDREL_ENGINE_API_H
#define VINDREL_ENGINE_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define VINDREL_ENGINE_EXPORT __declspec(dllexport)
#else
#define VINDREL_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

/* Raised whenever a function is added or changed. A library also serves the
 * older versions from VINDREL_ENGINE_API_OLDEST_VERSION on: a program asking
 * for one of them gets a table whose version is the one it asked for and
 * whose leading functions are those it knows. */
#define VINDREL_ENGINE_API_VERSION 3u
#define VINDREL_ENGINE_API_OLDEST_VERSION 2u

/* The name of the one exported function. */
#define VINDREL_ENGINE_GET_API_SYMBOL "vindrel_engine_get_api"

typedef struct VindrelEngine VindrelEngine;

/* A native window id: HWND on Windows, X11 window on Linux; 0 is none. */
typedef uintptr_t VindrelWindowId;

/* One pending reply to a message sent by the application. It must be answered
 * exactly once through send_reply; it is invalid afterwards, and once the
 * engine is destroyed. */
typedef struct VindrelReply VindrelReply;

typedef struct VindrelProjectSettings {
    size_t struct_size;           /* sizeof(VindrelProjectSettings) */
    const char* assets_path;      /* UTF-8 absolute path of the application's asset folder */
    const char* app_library_path; /* UTF-8 absolute path of the application library */
    int argc;                     /* entry-point arguments, UTF-8, without the program name */
    const char* const* argv;
} VindrelProjectSettings;

typedef void (*VindrelFrameCallback)(void* user_data);

/* How the program's own window is shown, which is the application's
 * lifecycle: the view inside it does not see its host minimised or hidden. */
#define VINDREL_LIFECYCLE_RESUMED 0u  /* shown, not minimised */
#define VINDREL_LIFECYCLE_INACTIVE 1u /* shown without the keyboard focus */
#define VINDREL_LIFECYCLE_HIDDEN 2u   /* minimised or hidden */
#define VINDREL_LIFECYCLE_PAUSED 3u   /* hidden and about to be stopped by the system */

/* Receives one message on a channel. message is valid only during the call;
 * the reply may be sent later. */
typedef void (*VindrelMessageHandler)(void* user_data, const uint8_t* message, size_t size,
                                      VindrelReply* reply);

typedef struct VindrelEngineApi {
    size_t struct_size; /* sizeof(VindrelEngineApi) of the library */
    uint32_t version;   /* VINDREL_ENGINE_API_VERSION of the library */

    /* Creates the view controller: the engine, its view of width x height
     * physical pixels as a visible child of parent (it shows when parent
     * does), and the application, whose entry starts once the event loop
     * runs. Returns NULL on failure. */
    VindrelEngine* (*create_view_controller)(VindrelWindowId parent, int32_t width, int32_t height,
                                             const VindrelProjectSettings* settings);
    /* Stops the application and releases the engine and its view. */
    void (*destroy_view_controller)(VindrelEngine* engine);

    /* The native id of the view, owned by the engine; 0 when it has none. */
    VindrelWindowId (*view_window_id)(VindrelEngine* engine);

    /* Calls callback once, when the next frame is ready (the first one: once
     * the application has attached its root view). */
    void (*set_next_frame_callback)(VindrelEngine* engine, VindrelFrameCallback callback,
                                    void* user_data);

    /* Schedules a redraw of the whole view. */
    void (*force_redraw)(VindrelEngine* engine);

    /* Offers a message of the program's top-level window to the engine first.
     * Returns 1 with *result set when the engine handled it, else 0. */
    int (*handle_top_level_message)(VindrelEngine* engine, VindrelWindowId window, uint32_t message,
                                    uint64_t wparam, int64_t lparam, int64_t* result);

    /* The system's fonts changed: the engine reloads them and redraws. */
    void (*reload_system_fonts)(VindrelEngine* engine);

    /* Serves the application's messages on a channel; a NULL handler stops
     * serving it. Messages on a channel without a handler get no reply value
     * (the application sees a missing handler). channel is UTF-8. */
    void (*set_message_handler)(VindrelEngine* engine, const char* channel,
                                VindrelMessageHandler handler, void* user_data);

    /* Answers a message. size 0 is the empty reply (not implemented). */
    void (*send_reply)(VindrelEngine* engine, VindrelReply* reply, const uint8_t* data,
                       size_t size);

    /* Version 3 on. The program's window changed how it is shown: one of the
     * VINDREL_LIFECYCLE_ states; an unknown state is ignored, and so is a
     * state equal to the last one. */
    void (*set_lifecycle_state)(VindrelEngine* engine, uint32_t state);
} VindrelEngineApi;

/* Returns the table when the library speaks the requested version, else NULL.
 * A table of an older version ends after that version's last function:
 * struct_size tells how far it goes. */
typedef const VindrelEngineApi* (*VindrelEngineGetApi)(uint32_t requested_version);

#ifdef __cplusplus
}
#endif

#endif
