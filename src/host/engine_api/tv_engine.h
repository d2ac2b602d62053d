/* The engine interface: what a host program (the Win32 host, the Linux launcher) calls in the
 * application library data/app.so. Plain C, so that either host drives the library without Qt or
 * the other's headers. Every call belongs to the host's main thread. */
#ifndef TAVELO_TV_ENGINE_H
#define TAVELO_TV_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(_WIN32)
#define TV_ENGINE_API __declspec(dllexport)
#else
#define TV_ENGINE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TvViewController TvViewController;
typedef struct TvEngine TvEngine;
typedef struct TvView TvView;
typedef struct TvPluginRegistrar TvPluginRegistrar;

/* What the engine runs. The three paths are absolute; on Windows the wide texts are UTF-16. */
typedef struct TvProject {
    const wchar_t* assets_path;              /* the "assets" folder inside "data" */
    const wchar_t* icu_data_path;            /* data/icudtl.dat */
    const wchar_t* application_library_path; /* data/app.so */
    const char* entry_point;                 /* NULL or empty: the application's own entry point */
    const char* const* arguments;            /* UTF-8, without the program's name */
    size_t argument_count;
} TvProject;

typedef void (*TvFrameCallback)(void* user_data);
typedef void (*TvWakeCallback)(void* user_data);

/* Message numbers are Win32's on every platform. On Linux, where the application's root is itself
 * the top-level window, the launcher offers these two: show the root, close it as a window manager
 * would. */
#define TV_MESSAGE_CLOSE 0x0010u       /* WM_CLOSE */
#define TV_MESSAGE_SHOW_WINDOW 0x0018u /* WM_SHOWWINDOW */

/* Every function, as X(result, name, parameters): hosts load the library at run time and resolve
 * these names, so a list keeps their tables complete. */
#define TV_ENGINE_FUNCTIONS(X)                                                                                         \
    /* Starts the application (once per process) and its view of width x height; NULL on failure. */                   \
    X(TvViewController*, tv_view_controller_create, (int width, int height, const TvProject* project))                 \
    X(TvEngine*, tv_view_controller_get_engine, (TvViewController * controller))                                       \
    X(TvView*, tv_view_controller_get_view, (TvViewController * controller))                                           \
    /* The view's native window (an HWND on Windows). */                                                               \
    X(void*, tv_view_get_native_window, (TvView * view))                                                               \
    /* Offers a message of the host's top-level window; true when handled, with *result set. */                        \
    X(bool, tv_view_controller_handle_top_level_message,                                                               \
      (TvViewController * controller, void* window, unsigned message, uintptr_t wparam, intptr_t lparam,               \
       intptr_t* result))                                                                                              \
    X(void, tv_engine_reload_system_fonts, (TvEngine * engine))                                                        \
    /* Runs callback once, after the next frame is drawn; a later call replaces a pending one. */                      \
    X(void, tv_engine_set_next_frame_callback, (TvEngine * engine, TvFrameCallback callback, void* user_data))         \
    X(void, tv_view_controller_force_redraw, (TvViewController * controller))                                          \
    X(TvPluginRegistrar*, tv_engine_get_registrar_for_plugin, (TvEngine * engine, const char* name))                   \
    /* The DPI of a monitor (an HMONITOR on Windows; NULL means the primary screen). */                                \
    X(unsigned, tv_get_dpi_for_monitor, (void* monitor))                                                               \
    /* The smallest view the application's pages are made for, in pixels at 96 DPI. */                                 \
    X(void, tv_get_minimum_view_size, (int* width, int* height))                                                       \
    /* Releases view and engine; a pending frame callback never runs. */                                               \
    X(void, tv_view_controller_destroy, (TvViewController * controller))                                               \
    /* After the host has reopened its standard streams on a console. */                                               \
    X(void, tv_resync_output_streams, (void))

/* Linux only: runs the event loop until the application ends and answers its exit code. When
 * wake_fd (or -1 for none) turns readable, on_wake runs on the loop's thread: a signal handler's
 * pipe reaches the host's code that way. */
#define TV_ENGINE_LINUX_FUNCTIONS(X) X(int, tv_run_event_loop, (int wake_fd, TvWakeCallback on_wake, void* user_data))

#define TV_ENGINE_DECLARE(result, name, parameters) TV_ENGINE_API result name parameters;
TV_ENGINE_FUNCTIONS(TV_ENGINE_DECLARE)
#if !defined(_WIN32)
TV_ENGINE_LINUX_FUNCTIONS(TV_ENGINE_DECLARE)
#endif
#undef TV_ENGINE_DECLARE

#ifdef __cplusplus
}
#endif

#endif
