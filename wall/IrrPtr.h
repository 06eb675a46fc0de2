// Holds one counted reference to an engine object and drops it when done.
//
// The engine counts references by hand: an object made by a create* call
// arrives with one reference the caller owns (Adopt), while an object got
// from elsewhere must be grabbed to be kept (Share). Everything in the
// program that keeps an engine object does it through this holder, so no
// code path can forget the matching drop.
#pragma once

#include <irrlicht/IReferenceCounted.h>

#include <utility>

namespace era::wall {

template <class T>
class IrrPtr {
public:
    IrrPtr() = default;
    IrrPtr(const IrrPtr& other) : m_p(other.m_p) { Grab(); }
    IrrPtr(IrrPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    IrrPtr& operator=(IrrPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~IrrPtr() { Reset(); }

    // Takes over the reference the caller already owns (a create* result).
    static IrrPtr Adopt(T* p)
    {
        IrrPtr ptr;
        ptr.m_p = p;
        return ptr;
    }
    // Keeps an object owned elsewhere by taking a reference of its own.
    static IrrPtr Share(T* p)
    {
        IrrPtr ptr;
        ptr.m_p = p;
        ptr.Grab();
        return ptr;
    }

    void Reset()
    {
        if (m_p)
            std::exchange(m_p, nullptr)->drop();
    }

    // Hands the reference to the caller, for interfaces whose result the
    // caller owns (a create*-style function of our own).
    [[nodiscard]] T* Release() { return std::exchange(m_p, nullptr); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    void Grab()
    {
        if (m_p)
            m_p->grab();
    }

    T* m_p = nullptr;
};

}  // namespace era::wall
