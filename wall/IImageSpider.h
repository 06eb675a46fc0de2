#pragma once

#include <irrlicht/IReferenceCounted.h>
#include <irrlicht/irrArray.h>

namespace era::wall {
class IImageItem;
}

namespace era::spider {

// A source of wall pictures. Its owner deletes it through the virtual
// destructor; deleting it deletes every item it handed out.
class IImageSpider : public irr::IReferenceCounted {
public:
    ~IImageSpider() override = default;

    virtual void Scan() = 0;
    virtual bool IsScanned() = 0;
    // A copy of the item list; the items still belong to the spider.
    virtual irr::core::array<era::wall::IImageItem*> GetItems() = 0;
};

}  // namespace era::spider
