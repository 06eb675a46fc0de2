/*
 * kinemo.h - the Kinemo video engine (libkinemo.so), its whole interface.
 *
 * Kinemo plays one media file at a time inside an X11 window that its host
 * supplies. It is a plain C library: 22 functions, no objects, no callbacks.
 * Results come back as return values; the two asynchronous events (bus
 * messages waiting, end of playback) reach the host as X11 ClientMessage
 * events (see "Messages to the host" below). Nothing is shown to the user,
 * nothing is written to disk, and nothing is logged unless the host's
 * environment sets KINEMO_LOG (then the media graph's errors and warnings go
 * to standard error).
 *
 * Underneath is GStreamer 1.x: one playbin pipeline per loaded file, video
 * drawn through the GstVideoOverlay interface into a child window that
 * Kinemo creates inside the host window.
 *
 * Video path
 *   kmInitialize() looks once at what the machine offers (waiting at most
 *   5 s; a probe that takes longer gives the software path) and every
 *   player uses what it found:
 *     decoding  in hardware where a VA-API decoder (GStreamer's "va" or
 *               "vaapi" plug-in) opens its device; a hardware decoder
 *               whose device does not open is never used by this process.
 *               Otherwise in software.
 *     output    "xvideo" where the X server has an XVideo adaptor (the
 *               graphics chip converts and scales); else "opengl" where
 *               decoding is in hardware; else "xshm": frames are
 *               converted to the server's format and scaled to the window,
 *               the conversion at the smaller of the file's size and the
 *               window's (a shrunk picture is scaled in the decoder's
 *               format first, an enlarged one converted first), into
 *               images the X server shares (MIT-SHM), or "ximage" sent
 *               over the connection on a server without it.
 *   A file on which the hardware path fails plays in software instead,
 *   within the same kmLoad(); nothing tells the host.
 *   KINEMO_VIDEO_PATH=software in the environment turns all hardware off.
 *   The host learns the path from the property KM_VIDEO_PATH_ATOM
 *   ("KINEMO_VIDEO_PATH", type STRING, format 8) that kmAttach() sets on the
 *   host window: "<decoding>+<output>", decoding "software" or the plug-in
 *   ("va", "vaapi"), e.g. "software+xshm", "va+xvideo", "vaapi+opengl".
 *
 * ------------------------------------------------------------------------
 * Threads
 *   Every function must be called on one thread, the host's user-interface
 *   thread (the one that runs its X event loop). Kinemo holds no locks for
 *   its own state; calls from several threads at once are not supported.
 *   GStreamer's streaming threads never call the host: they only send the
 *   KM_GRAPHEVENT ClientMessage, which the host turns into a call of
 *   kmHandleGraphEvent() on its own thread.
 *   kmSecondToLoalTime() and kmIsFileCanBeDecoded() touch no shared state
 *   and may be called from any thread.
 *
 * Calling order
 *   kmInitialize(); kmAttach(host window); then any number of kmLoad() with
 *   transport, seeking and volume calls in between; kmUninitialize() when
 *   the host shuts down.
 *   Every function that acts on the player does nothing when kmInitialize()
 *   has not run or no file was loaded, and returns 0 where it has a result
 *   (kmGetPlayState() returns KMPS_NOMEDIA). No function crashes on a bad
 *   path, a missing, empty, truncated or undecodable file, or a window id
 *   that does not exist.
 *
 * Windows
 *   KMHWND is an X11 window id (Window / xcb_window_t), e.g. QWidget::winId()
 *   of a native widget (Qt::WA_NativeWindow). The "host window" is the window
 *   given to kmAttach(); video is drawn in a child window that fills it. The
 *   "notification window" is the X parent of the host window, looked up
 *   (XQueryTree) when a message is sent; for a native child widget of a Qt
 *   top-level window this is the top-level's own X window.
 *
 * Paths
 *   Paths are wide strings (wchar_t, UTF-32 on Linux) and are converted to
 *   UTF-8 before they reach the file system, so file names on disk are
 *   expected in UTF-8 (spaces and Chinese characters are fine). Relative
 *   paths are taken against the current directory. Use '/' as separator.
 *
 * Units
 *   Times are whole seconds in an int32_t, truncated toward zero (a clip of
 *   59.9 s reports 59; a clip shorter than one second reports 0).
 *   Volumes are hundredths of a decibel of attenuation: 0 is full volume,
 *   -2000 is -20 dB, -10000 is silence.
 *
 * Messages to the host
 *   Kinemo opens its own X connection in kmInitialize() and sends
 *   ClientMessage events (XSendEvent, empty event mask, so they go to the
 *   client that created the notification window) with:
 *     message_type  the atom named KM_MESSAGE_ATOM ("KINEMO_MESSAGE")
 *     format        32
 *     window        the notification window
 *     data.l[0]     the message number: WM_KM_GRAPHEVENT or WM_KM_PLAYCOMPLETE
 *     data.l[1]     first parameter  (always 0 for both messages)
 *     data.l[2]     second parameter (always 0 for both messages)
 *   In xcb terms (Qt's QWidget::nativeEvent with eventType "xcb_generic_event_t"):
 *     (ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE,
 *     ((xcb_client_message_event_t*)ev)->type == the interned KINEMO_MESSAGE
 *     atom, ->format == 32, ->data.data32[0] == the message number,
 *     ->data.data32[1] and [2] the parameters.
 *
 *   WM_KM_GRAPHEVENT   sent when messages are waiting on the pipeline's
 *                      bus. Sends are coalesced: after one is sent, the next
 *                      is sent only once kmHandleGraphEvent() has run, so
 *                      there is not one per message. The host answers it by
 *                      calling kmHandleGraphEvent().
 *   WM_KM_PLAYCOMPLETE sent by kmHandleGraphEvent() (on the host's thread)
 *                      once for each end of stream it takes off the bus.
 *
 *   Guarantee: a host that calls kmHandleGraphEvent() only when a
 *   WM_KM_GRAPHEVENT arrives (and otherwise never) still hears of every
 *   message, and so gets exactly one WM_KM_PLAYCOMPLETE for each end of
 *   stream. A message is queued before it is decided whether a wake-up is
 *   due, and kmHandleGraphEvent() takes the queue and re-arms the wake-up
 *   in one indivisible step: a message that comes while or after the host
 *   drains finds the wake-up re-armed and sends a new WM_KM_GRAPHEVENT; one
 *   that came before is in the batch taken. Messages waiting when kmLoad()
 *   returns (those of the preroll) are announced by a WM_KM_GRAPHEVENT sent
 *   from kmLoad(). A host may receive a WM_KM_GRAPHEVENT that finds nothing
 *   to do (harmless), never a message without one. A WM_KM_GRAPHEVENT of a
 *   player that kmLoad() has since replaced drains the new player, which is
 *   also harmless.
 *
 *   The host should also pass the events of its top window that concern the
 *   video's visibility to kmNotifyOwnerMessage() (see KM_OWNER_*), and call
 *   kmAdjustToWindow() after every move or resize of the host window.
 * ------------------------------------------------------------------------
 * Versions
 *   KINEMO_VERSION_MAJOR changes only when a function goes away or changes
 *   its meaning; the library's soname (libkinemo.so.<major>) follows it.
 *   KINEMO_VERSION_MINOR grows when functions are added or behaviour a host
 *   may notice improves; PATCH for fixes only. The 22 functions carry the
 *   symbol version KINEMO_1.0.
 *
 * Changes
 *   1.3.1 An enlarged picture is converted before it is scaled (less
 *        processor time in full view); resizing the window or toggling
 *        full view while a frame is being scaled no longer stops the
 *        stream.
 *   1.3  The video path (see above): hardware decoding and output where the
 *        machine has them, otherwise scaling first and converting at the
 *        window's size into shared memory; kmAttach() sets
 *        KINEMO_VIDEO_PATH on the host window.
 *   1.2  kmLoad() reads the length of a sound file that states none off the
 *        file (up to 3 s more), so kmGetTotalTime() is right at once.
 *   1.1  Bus messages reach the host through a locked queue: no wake-up is
 *        lost. A sound-only file leaves the host window uncovered, and its
 *        length is estimated from the bit rate until it is known.
 *   1.0  The 22 functions.
 * ------------------------------------------------------------------------
 */
#ifndef KINEMO_H
#define KINEMO_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface (see Versions above). */
#define KINEMO_VERSION_MAJOR 1
#define KINEMO_VERSION_MINOR 3
#define KINEMO_VERSION_PATCH 1
/* One number for comparisons: KINEMO_VERSION >= KINEMO_MAKE_VERSION(1, 2, 0). */
#define KINEMO_MAKE_VERSION(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))
#define KINEMO_VERSION KINEMO_MAKE_VERSION(KINEMO_VERSION_MAJOR, KINEMO_VERSION_MINOR, KINEMO_VERSION_PATCH)

#if defined(__GNUC__)
#define KINEMO_API __attribute__((visibility("default")))
#else
#define KINEMO_API
#endif

/* An X11 window id. 0 means "no window". */
typedef unsigned long KMHWND;

/* A boolean: 0 is false, anything else is true (results are 0 or 1). */
typedef int KMBOOL;

/* A 32-bit result code: 0 is success, negative values are failures, with
   two exceptions: kmHandleGraphEvent() returns the negative KM_E_TIMEOUT
   when it has emptied the queue, which is its normal outcome and no
   failure; and kmNotifyOwnerMessage() returns 1, no failure either, when
   the player has no video window to follow the host. */
typedef int32_t KMRESULT;

/* What kmGetPlayState() reports. */
typedef enum KMPLAYSTATE {
    KMPS_PLAYING = 0, /* kmPlay() was the last transport request */
    KMPS_NOTPLAYING = 1, /* loaded, and stopped or paused */
    KMPS_NOMEDIA = 2 /* not initialised, or nothing loaded */
} KMPLAYSTATE;

/* Message numbers carried in data.l[0] of Kinemo's ClientMessage events. */
#define WM_KM_GRAPHEVENT 0x8001 /* messages are waiting: call kmHandleGraphEvent() */
#define WM_KM_PLAYCOMPLETE 10551 /* playback reached the end of the file */

/* Name of the atom in message_type of Kinemo's ClientMessage events. */
#define KM_MESSAGE_ATOM "KINEMO_MESSAGE"

/* Name of the host window's property that tells the video path (see Video
   path above). */
#define KM_VIDEO_PATH_ATOM "KINEMO_VIDEO_PATH"

/* Result of kmHandleGraphEvent() once the queue is empty ("time-out": no
   further message within a zero wait). */
#define KM_E_TIMEOUT ((KMRESULT)0x80004004)

/* Messages kmNotifyOwnerMessage() acts on; other numbers are accepted and
   ignored. Translate the top window's X events as follows:
     MapNotify            -> KM_OWNER_SHOWWINDOW, wParam 1
     UnmapNotify          -> KM_OWNER_SHOWWINDOW, wParam 0
     Expose               -> KM_OWNER_PAINT
     ConfigureNotify      -> KM_OWNER_SIZE (size changed) or KM_OWNER_MOVE
   lParam is not used by any of them (pass 0). */
#define KM_OWNER_MOVE 0x0003
#define KM_OWNER_SIZE 0x0005
#define KM_OWNER_PAINT 0x000F
#define KM_OWNER_SHOWWINDOW 0x0018

/* ---- Library -------------------------------------------------------- */

/* Initialises the library for the life of the process: initialises
   GStreamer and X threading (XInitThreads), opens Kinemo's own X connection
   to $DISPLAY, interns KM_MESSAGE_ATOM and probes the video path (up to
   5 s, see Video path). Call it once, first, on the UI thread; later calls
   do nothing. If no X display can be opened the library
   still initialises, but loads find no video window and report a total time
   of 0. Installs an Xlib error handler that ignores errors of Kinemo's own
   connection (a host window that has vanished) and passes every other
   connection's errors on to the handler that was installed before. */
KINEMO_API void kmInitialize(void);

/* Tears down the current player's pipeline (stops it, detaches it from the
   window, frees it). The player itself stays, empty: kmGetPlayState() then
   gives KMPS_NOTPLAYING and every other call does nothing or returns 0
   until the next kmLoad(). The library stays initialised. UI thread. */
KINEMO_API void kmUninitialize(void);

/* Stores the host window (X11 window id, not owned by Kinemo) and sets its
   KM_VIDEO_PATH_ATOM property (see Video path). Only players created by
   later kmLoad() calls use it; the current player keeps the window it was
   loaded with. UI thread. */
KINEMO_API void kmAttach(KMHWND hwnd);

/* ---- Loading and transport ----------------------------------------- */

/* Replaces the current player by a new one for `path` (UTF-32, see Paths;
   read only, not kept). Builds the pipeline, creates the video window as a
   child of the host window filling it, prerolls the file (waits up to 10 s
   on this thread, plus up to 3 s for a sound file that states no length,
   see kmGetTotalTime) and comes to rest stopped on the first frame, which
   is shown. A file without a video stream (sound only) leaves the video window
   unmapped: the host window stays uncovered, and whatever the host draws in
   it shows while the sound plays. So does a file that cannot be played. Returns nothing: a file that cannot be played
   (missing, a folder, empty, garbage, no usable decoder, null path) leaves a player whose kmGetTotalTime() is 0; the
   next kmLoad() replaces it normally. With no host window (kmAttach not called, or the window no longer exists) the
   video sink opens a top-level window of its own. UI thread. */
KINEMO_API void kmLoad(const wchar_t* path);

/* Runs the pipeline, unless kmPlay() was already the last request. The play
   state records the request, not the outcome: after a failed load or at the
   end of the file it still becomes KMPS_PLAYING. At the end of a file,
   kmPlay() does nothing until kmStop() or kmPause(); kmStop() then
   kmPlay() runs the pipeline again (which ends again at once if the
   position is still at the end). Asynchronous: returns at once. UI thread. */
KINEMO_API void kmPlay(void);

/* Pauses (keeps the current frame on screen) unless already paused. */
KINEMO_API void kmPause(void);

/* Stops unless already stopped. "Stopped" keeps the current frame on screen
   and keeps the position (the pipeline rests paused); it does not rewind. */
KINEMO_API void kmStop(void);

/* Takes every waiting message off the pipeline's bus. Sends one
   WM_KM_PLAYCOMPLETE to the notification window for each end of stream
   among them; all other messages are discarded. Does not change the play
   state (after the end it stays KMPS_PLAYING). Returns 0 when there is no
   player or no pipeline, otherwise KM_E_TIMEOUT (the queue is empty now).
   UI thread; call it on WM_KM_GRAPHEVENT. */
KINEMO_API KMRESULT kmHandleGraphEvent(void);

/* Lets the video follow an event of the host's top window (see KM_OWNER_*).
   hwnd is that top window, msg the message number, wParam/lParam its
   parameters. For KM_OWNER_SHOWWINDOW the top window hwnd is first mapped
   (wParam != 0) or unmapped (wParam == 0); for KM_OWNER_SHOWWINDOW,
   KM_OWNER_PAINT, KM_OWNER_SIZE and KM_OWNER_MOVE the current frame is
   drawn again. Returns 0 when there is no player, 1 when the player has no
   video window, otherwise 0. UI thread. */
KINEMO_API KMRESULT kmNotifyOwnerMessage(KMHWND hwnd, uint32_t msg, int32_t wParam, int32_t lParam);

/* ---- Time and seeking ------------------------------------------------ */

/* Duration of the loaded file in whole seconds, truncated. 0 when there is
   no player, the file could not be played, or the duration is unknown.
   A sound-only file that states no length (an MP3 without a Xing/Info
   header) has it read off the file by kmLoad(), which reads the file
   through its parser for up to 3 s more; a file too large for that reads
   its size over the bit rate seen so far, and its exact length once the
   playback has worked it out (a host that shows the length should read it
   again now and then). */
KINEMO_API int32_t kmGetTotalTime(void);

/* Playback position in whole seconds, truncated; 0 as above. */
KINEMO_API int32_t kmGetCurrentPosition(void);

/* Seeks to `seconds` from the start, landing on the key frame at or before
   it. Keeps the play state: a stopped or paused pipeline stays so (and
   shows the new frame), a running one plays on from there. Waits up to 2 s
   for the new position to settle. Negative values are refused (nothing
   happens); values past the end seek to the end. UI thread. */
KINEMO_API void kmSetCurrentPosition(int32_t seconds);

/* Seeks to the start (as kmSetCurrentPosition(0)). */
KINEMO_API void kmSeekToBegin(void);

/* Seeks to the duration (0 if unknown); a running pipeline then ends. */
KINEMO_API void kmSeekToEnd(void);

/* Formats `seconds` as "HH:MM:SS" (hours unwrapped, at least two digits:
   3661 -> "01:01:01", 360000 -> "100:00:00"; 0 and negative values give
   "00:00:00"). Returns a new NUL-terminated wide string allocated with
   malloc(); the caller frees it with free(). Returns NULL only when memory
   runs out. Needs no initialisation; any thread. */
KINEMO_API wchar_t* kmSecondToLoalTime(int32_t seconds);

/* ---- Volume ----------------------------------------------------------- */

/* Current volume in hundredths of a decibel (0 full ... -10000 silent), as
   last set (a new player starts at 0). 0 when there is no player. */
KINEMO_API int32_t kmGetVolume(void);

/* Sets the volume in hundredths of a decibel; it applies to the current
   player only (a new kmLoad() starts at full volume again). Values outside
   -10000..0 are refused and leave the volume unchanged. -10000 is silence. */
KINEMO_API void kmSetVolume(int32_t volume);

/* ---- Window ----------------------------------------------------------- */

/* Non-zero: the video window covers the whole screen, above other windows.
   Zero: it goes back into the host window and fills it again. Does nothing
   without a video window or for a file without a picture. UI thread. */
KINEMO_API void kmPutFullMode(KMBOOL bFullMode);

/* Refits the video window to the host window's current size (and the
   picture to the window, keeping its aspect ratio with black borders).
   Call after every move or resize of the host window. UI thread. */
KINEMO_API void kmAdjustToWindow(void);

/* Tears down and frees the current player; afterwards there is none
   (kmGetPlayState() gives KMPS_NOMEDIA). UI thread. */
KINEMO_API void kmQuit(void);

/* KMPS_NOMEDIA before kmInitialize() and when no player exists;
   KMPS_PLAYING when kmPlay() was the last transport request (also after the
   file has played to its end); KMPS_NOTPLAYING after kmLoad(), kmPause(),
   kmStop() and kmUninitialize(). */
KINEMO_API KMPLAYSTATE kmGetPlayState(void);

/* Non-zero when the file's first video stream can be decoded by an
   installed decoder. 0 for files without video (audio only), for missing,
   empty, garbage or unreadable files, for a null path, and when the first
   video stream needs a decoder that is not installed. Reads the file (up to
   10 s). Needs no player and works before kmInitialize(); any thread. */
KINEMO_API KMBOOL kmIsFileCanBeDecoded(const wchar_t* path);

#ifdef __cplusplus
}
#endif

#endif /* KINEMO_H */
