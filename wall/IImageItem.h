#pragma once

#include <irrlicht/IReferenceCounted.h>

namespace era::wall {

// One picture of the wall. Created by an image spider, which owns it and
// deletes it through the virtual destructor (the reference count is not used).
class IImageItem : public irr::IReferenceCounted {
public:
    ~IImageItem() override = default;

    virtual bool IsAvailable() = 0;
    virtual bool IsReady() = 0;
    // Height divided by width of the last decoded picture; 0 before a decode.
    virtual float GetAspect() = 0;
};

}  // namespace era::wall
