#include "fileaccesserror.h"

FileAccessError::FileAccessError(Side side, const std::string& message, int systemError)
    : CryptoPP::Exception(IO_ERROR, message)
    , m_side(side)
    , m_systemError(systemError) {}

FileAccessError::Side FileAccessError::side() const {
    return m_side;
}

int FileAccessError::systemError() const {
    return m_systemError;
}
