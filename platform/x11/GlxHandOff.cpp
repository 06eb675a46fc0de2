/*
 * Records the calling thread's current GLX display, drawable and context, so that Release can
 * detach that context and Acquire can bind it on another thread.
 */
#include "platform/x11/GlxHandOff.h"

#include <GL/glx.h>

namespace platform::x11 {

void CGlxHandOff::TakeCurrent()
{
    m_pDisplay = glXGetCurrentDisplay();
    m_nDrawable = glXGetCurrentDrawable();
    m_pContext = glXGetCurrentContext();
}

void CGlxHandOff::Clear()
{
    m_pDisplay = nullptr;
    m_nDrawable = 0;
    m_pContext = nullptr;
}

void CGlxHandOff::Release()
{
    if (m_pDisplay && m_pContext)
        glXMakeContextCurrent(static_cast<Display*>(m_pDisplay), None, None, nullptr);
}

bool CGlxHandOff::Acquire()
{
    if (!m_pDisplay || !m_pContext)
        return true;
    // The single stored drawable serves for both drawing and reading.
    return glXMakeContextCurrent(static_cast<Display*>(m_pDisplay), m_nDrawable, m_nDrawable,
                                 static_cast<GLXContext>(m_pContext))
           == True;
}

}  // namespace platform::x11
