#pragma once

#include "wall/IImageSpider.h"

#include <irrlicht/IFileSystem.h>
#include <irrlicht/irrString.h>

#include <memory>
#include <string>
#include <vector>

namespace era::wall {
class CLocalImageItem;
}

namespace era::spider {

// True when the name ends in "bmp", "jpg", "png" or "jpeg", ASCII letters
// compared without case. Only the ending counts; no dot is required.
bool IsPictureFileName(const irr::core::stringc& name);

// Lists one local folder by its absolute path, links resolved (a relative
// one is resolved once, at construction); nothing changes the process's
// current directory, which other threads resolve paths against.
// Scan makes one CLocalImageItem per picture name, in the order of the
// engine's file list, and each item knows its folder.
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
    std::string m_strFolder;  // absolute, in the file system's bytes
    irr::io::IFileSystem* m_pFileSystem;  // not owned
    bool m_bScanned = false;
};

}  // namespace era::spider
