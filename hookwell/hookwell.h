/* Hookwell: a global mouse hook for the kiosk.
 *
 * While the hook is set, presses of the secondary (right) and middle mouse
 * buttons anywhere on the X display are taken by the hook and never reach a
 * window, so no program can open a context menu or paste with the middle
 * button. The primary button is not touched.
 *
 * Both functions may be called from any thread; they return nonzero on
 * success. SetHook while the hook is set, or ReleaseHook while it is not,
 * does nothing and succeeds. The hook uses its own X connection and thread.
 *
 * SetHook fails (returns 0, and the hook is not set) when:
 *   - no X display can be opened ($DISPLAY unset or the server unreachable);
 *   - another program holds a grab of those buttons on the root window
 *     already (the server refuses the grab);
 *   - the wake-up descriptor for the hook's thread cannot be made (the
 *     process is out of file descriptors).
 * ReleaseHook fails (returns 0, and the hook stays set) only when the
 * hook's thread cannot be woken to stop.
 */
#ifndef HOOKWELL_H
#define HOOKWELL_H

/* Marks the library's two exports; everything else in it stays hidden. */
#if defined(__GNUC__)
#define HOOKWELL_API __attribute__((visibility("default")))
#else
#define HOOKWELL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

HOOKWELL_API int SetHook(void);
HOOKWELL_API int ReleaseHook(void);

#ifdef __cplusplus
}
#endif

#endif
