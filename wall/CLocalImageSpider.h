#pragma once

#include "wall/IImageSpider.h"

#include <irrlicht/IFileSystem.h>
#include <irrlicht/irrString.h>

#include <memory>
#include <vector>

namespace era::wall {
class CLocalImageItem;
}

namespace era::spider {

// True when the name ends in "bmp", "jpg", "png" or "jpeg", ASCII letters
// compared without case. Only the ending counts; no dot is required.
bool IsPictureFileName(const irr::core::stringc& name);

// Lists one local folder. Construction makes the folder the process's current
// directory (through the engine's file system); Scan lists the current
// directory and makes one CLocalImageItem per picture name, in the file
// list's order. The items hold bare names that are resolved against the
// current directory when loaded, so the directory must stay the folder until
// the wall has been built.
class CLocalImageSpider final : public IImageSpider {
public:
    CLocalImageSpider(irr::core::stringc folder, irr::io::IFileSystem* fileSystem);
    ~CLocalImageSpider() override;

    void Scan() override;
    bool IsScanned() override;
    irr::core::array<era::wall::IImageItem*> GetItems() override;

private:
    std::vector<std::unique_ptr<era::wall::CLocalImageItem>> m_items;
    irr::core::array<era::wall::IImageItem*> m_arrItems;  // views of m_items, same order
    irr::core::stringc m_strFolder;
    irr::io::IFileSystem* m_pFileSystem;  // not owned
    bool m_bScanned = false;
};

}  // namespace era::spider
