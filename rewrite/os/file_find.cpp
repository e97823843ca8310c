// What both platforms' listings answer alike, from the entry each made current.
#include "file_find.h"

namespace vostrane::fs {

bool CFileFind::IsDots() const {
    return m_listing && m_current.isDirectory && (m_currentName == "." || m_currentName == "..");
}

bool CFileFind::IsDirectory() const { return m_listing && m_current.isDirectory; }

std::string CFileFind::GetFilePath() const {
    return m_listing ? m_folder + m_currentName : std::string();
}

}  // namespace vostrane::fs
