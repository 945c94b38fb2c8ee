// AesEncryptContext.cpp: single-block AES encryption through a replaceable engine.
#include "crypto/AesEncryptContext.h"

#include <string.h>  // explicit_bzero

#include "crypto/Rijndael2Core.h"

namespace {

// The library's engine: the AES core that the ciphers use.
class CoreEngine : public AesEncryptContext::Engine {
public:
    // Wipes the expanded key with explicit_bzero, which the optimizer may not drop as a dead
    // store.
    ~CoreEngine() override { explicit_bzero(&m_schedule, sizeof m_schedule); }
    bool setKey(const uint8_t* key, int keyBytes) override { return aes::expandEncryptKey(key, keyBytes, m_schedule); }
    void encryptBlock(const uint8_t* in, uint8_t* out) override { aes::encryptBlock(m_schedule, in, out); }

private:
    aes::KeySchedule m_schedule{};
};

std::unique_ptr<AesEncryptContext::Engine> coreEngine() { return std::make_unique<CoreEngine>(); }

// Shared by every context: setEngineMaker changes the engine of later setKey calls, never engines
// already built.
AesEncryptContext::EngineMaker g_maker = &coreEngine;

}  // namespace

AesEncryptContext::Engine::~Engine() = default;

bool AesEncryptContext::setKey(const uint8_t* key, int keyBytes) {
    // Dropped first, so any failure below leaves the context unkeyed, with isKeyed false, instead
    // of keeping the previous key.
    m_engine.reset();
    if (key == nullptr || (keyBytes != 16 && keyBytes != 24 && keyBytes != 32)) return false;
    std::unique_ptr<Engine> engine = g_maker();
    if (engine == nullptr || !engine->setKey(key, keyBytes)) return false;
    m_engine = std::move(engine);
    return true;
}

// Null falls back to the core engine, so g_maker is never null when setKey calls it.
void AesEncryptContext::setEngineMaker(EngineMaker maker) { g_maker = maker != nullptr ? maker : &coreEngine; }
