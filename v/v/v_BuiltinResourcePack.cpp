/*
 * Hands out the embedded resource pack's bytes and their length, both linked in from outside.
 */
#include "v/v_BuiltinResourcePack.h"

extern const unsigned char mq_builtin_resource_pack[];
extern const std::size_t mq_builtin_resource_pack_size;

namespace v {

const unsigned char* GetBuiltinResourcePack() {
    return mq_builtin_resource_pack;
}

std::size_t GetBuiltinResourcePackSize() {
    return mq_builtin_resource_pack_size;
}

} // namespace v
