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
 */
#ifndef HOOKWELL_H
#define HOOKWELL_H

#ifdef __cplusplus
extern "C" {
#endif

int SetHook(void);
int ReleaseHook(void);

#ifdef __cplusplus
}
#endif

#endif
