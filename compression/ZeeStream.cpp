// ZeeStream.cpp: argument checks and the order of one deflate call: pending output first, then
// the strategy, then the end of the stream.
#include "compression/ZeeStream.h"

#include "compression/ZeeDeflateState.h"

ZeeStream::ZeeStream(int level) : m_state(new ZeeDeflateState(this, level)) {}

ZeeStream::~ZeeStream() { delete m_state; }

void ZeeStream::setLevel(int level) { m_state->setLevel(level); }

bool ZeeStream::argumentsConsistent(bool finish) const {
    // Fails when there is no output area or it has no room.
    if (m_nextOut == nullptr || m_availOut == 0) return false;
    if (m_nextIn == nullptr && m_availIn != 0) return false;
    // Once finishing, only finish calls without new input are accepted.
    if (m_status == kFinishing && (!finish || m_availIn != 0)) return false;
    // With nothing to read, pending or buffered and no finish, the call could make no progress.
    if (m_availIn == 0 && m_state->getPendingCount() == 0 && m_state->getLookahead() == 0 && !finish) return false;
    return true;
}

bool ZeeStream::deflate(bool finish, bool* streamEnd) {
    if (streamEnd != nullptr) *streamEnd = false;
    if (!argumentsConsistent(finish)) return false;
    if (m_state->getPendingCount() != 0) {
        m_state->flushPending();
        // If the output area filled, no new block starts while bytes are still pending.
        if (m_availOut == 0) return true;
    }
    if (m_status != kFinishing && (m_availIn != 0 || m_state->getLookahead() != 0 || finish)) {
        ZeeDeflateState::BlockState result = m_state->runStrategy(finish);
        if (result == ZeeDeflateState::BlockState::FinishStarted || result == ZeeDeflateState::BlockState::FinishDone)
            m_status = kFinishing;
        // NeedMore and FinishStarted end the call; BlockDone and FinishDone go on to the end
        // check.
        if (result == ZeeDeflateState::BlockState::NeedMore || result == ZeeDeflateState::BlockState::FinishStarted)
            return true;
    }
    // Stream end is reported only once the final block is written and all of it has been moved
    // out.
    if (finish && m_state->isFinalWritten() && m_state->getPendingCount() == 0 && streamEnd != nullptr) *streamEnd = true;
    return true;
}
