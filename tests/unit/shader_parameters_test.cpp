/*
 * Tests a ShaderParameters set built from the descriptors of a shader resource. SetUp resets the
 * fakes, registers fragment shader "p" with five parameters of different types, and creates the
 * set from it. The tests check value sizes and lookups by id and type, and that setters reject a
 * wrong id or type. They also check that the changed flag is raised only when the bytes really
 * differ, that texture links drop when either side is destroyed, and that values copy across sets.
 * TearDown drops params before resetting the resources, so no value outlives the shader resource
 * it was built from.
 */
#include "v/v_Resource.h"
#include "v/v_ShaderParameters.h"
#include "v/v_Texture.h"

#include "render_fakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace MQ_TEST_FILE {

namespace {

class ShaderParametersTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes::ResetDevices();
        fakes::ResetResources();
        v::Resources& r = v::Resources::GetInstance();
        r.CreateShaderResource("p", v::ShaderType::Fragment);
        v::ShaderResource* s = r.GetShaderResource("p");
        // Each value's data is its type's size times the element count, so "count" (Int1, 2
        // elements) takes 8 bytes.
        s->AddParameter("mvp", "Matrix", v::ShaderParameterType::FloatMat44, 1);
        s->AddParameter("tint", "Tint", v::ShaderParameterType::Float3, 1);
        s->AddParameter("count", "Count", v::ShaderParameterType::Int1, 2);
        s->AddParameter("texture0", "Texture", v::ShaderParameterType::Sampler, 1);
        s->AddParameter("image0", "Image", v::ShaderParameterType::Image, 1);
        // CreateShaderParameters returns a raw pointer; the fixture takes ownership through the
        // unique_ptr.
        params.reset(r.CreateShaderParameters("p"));
        ASSERT_NE(params, nullptr);
    }
    void TearDown() override {
        params.reset();
        fakes::ResetResources();
    }

    std::unique_ptr<v::ShaderParameters> params;
};

TEST_F(ShaderParametersTest, CreatedFromTheDescriptors) {
    v::Resources& r = v::Resources::GetInstance();
    // A lookup gives null both for an unknown id and for an id that names a resource of another
    // kind, here a texture.
    EXPECT_EQ(r.CreateShaderParameters("absent"), nullptr);
    r.CreateTextureResource("tex", 0, 2, 2, 4, false, 0);
    EXPECT_EQ(r.CreateShaderParameters("tex"), nullptr);

    EXPECT_EQ(params->GetShaderResource(), r.GetShaderResource("p"));
    // One value per descriptor, five in all.
    ASSERT_EQ(params->values.size(), 5u);
    const v::ShaderParameterValue* mvp = params->Find("mvp", v::ShaderParameterType::FloatMat44);
    ASSERT_NE(mvp, nullptr);
    // A 4x4 float matrix is 16 * 4 = 64 bytes, zero-filled, and a fresh value starts with changed
    // set.
    EXPECT_EQ(mvp->GetDataSize(), 64u);
    EXPECT_TRUE(mvp->changed);
    for (size_t i = 0; i < mvp->GetDataSize(); ++i) EXPECT_EQ(mvp->GetData()[i], 0);
    EXPECT_EQ(params->Find("count", v::ShaderParameterType::Int1)->GetDataSize(), 8u);
    // Sampler values carry no data bytes, only a texture link.
    EXPECT_EQ(params->Find("texture0", v::ShaderParameterType::Sampler)->GetDataSize(), 0u);
    // Find matches on both id and type, so the right id with the wrong type gives null.
    EXPECT_EQ(params->Find("mvp", v::ShaderParameterType::Float4), nullptr);
    EXPECT_EQ(params->FindValue(r.GetShaderResource("p")->FindParameter("tint")),
              params->Find("tint", v::ShaderParameterType::Float3));
}

TEST_F(ShaderParametersTest, SettersCheckIdAndType) {
    const float four[4] = {1, 2, 3, 4};
    v::ShaderParameterValue* tint = params->Find("tint", v::ShaderParameterType::Float3);
    // A Float4 setter on a Float3 value fails, and so does an unknown id; the memcmp below shows
    // the data stays zero.
    EXPECT_FALSE(params->SetFloat4("tint", four));
    EXPECT_FALSE(params->SetFloat3("absent", four));
    float zero[3] = {0, 0, 0};
    EXPECT_EQ(std::memcmp(tint->GetData(), zero, 12), 0);
    // Only the first three of the four floats are copied: 12 bytes.
    EXPECT_TRUE(params->SetFloat3("tint", four));
    EXPECT_EQ(std::memcmp(tint->GetData(), four, 12), 0);

    // The one-value setter writes element 0 only.
    EXPECT_TRUE(params->SetInt1("count", 7));
    const int32_t* count = reinterpret_cast<const int32_t*>(
        params->Find("count", v::ShaderParameterType::Int1)->GetData());
    EXPECT_EQ(count[0], 7);
    EXPECT_EQ(count[1], 0);

    // A value-level setter of another type does nothing.
    tint->changed = false;
    // four + 1 points at {2, 3, 4}, passed to a Float4 setter on a Float3 value.
    tint->SetFloat4(four + 1);
    EXPECT_FALSE(tint->changed);
    EXPECT_EQ(std::memcmp(tint->GetData(), four, 12), 0);
}

TEST_F(ShaderParametersTest, StoreRuleAndChangedFlag) {
    v::ShaderParameterValue* mvp = params->Find("mvp", v::ShaderParameterType::FloatMat44);
    float m[16] = {};
    m[0] = 2;
    EXPECT_TRUE(params->SetFloatMat44("mvp", m));
    EXPECT_TRUE(mvp->changed);
    mvp->changed = false;
    // The setter still reports success when the bytes are equal, but changed stays false.
    EXPECT_TRUE(params->SetFloatMat44("mvp", m));  // same bytes: nothing copied
    EXPECT_FALSE(mvp->changed);
    // A difference in the last element alone is enough to copy again and raise changed.
    m[15] = 1;
    EXPECT_TRUE(params->SetFloatMat44("mvp", m));
    EXPECT_TRUE(mvp->changed);
    EXPECT_EQ(std::memcmp(mvp->GetData(), m, 64), 0);
}

TEST_F(ShaderParametersTest, TexturesAreWeakLinks) {
    std::unique_ptr<v::Texture2D> a(new v::Texture2D(nullptr));
    std::unique_ptr<v::Texture2D> b(new v::Texture2D(nullptr));
    v::ShaderParameterValue* sampler = params->Find("texture0", v::ShaderParameterType::Sampler);
    v::ShaderParameterValue* image = params->Find("image0", v::ShaderParameterType::Image);

    EXPECT_TRUE(params->SetTexture("texture0", a.get()));
    EXPECT_EQ(sampler->GetTexture(), a.get());
    // No sampler of that id: the image is found.
    EXPECT_TRUE(params->SetTexture("image0", b.get()));
    // SetTexture falls back to an Image value when no Sampler has the id.
    EXPECT_EQ(image->GetTexture(), b.get());
    // A non-texture type such as Float3 is rejected.
    EXPECT_FALSE(params->SetTexture("tint", a.get()));

    sampler->changed = false;
    // Linking the texture already linked leaves changed false.
    EXPECT_TRUE(params->SetTexture("texture0", a.get()));
    EXPECT_FALSE(sampler->changed);

    a.reset();
    // The value holds only a weak link: destroying the texture clears it to null.
    EXPECT_EQ(sampler->GetTexture(), nullptr);
    EXPECT_TRUE(params->SetTexture("texture0", b.get()));
    EXPECT_EQ(sampler->GetTexture(), b.get());
    // A different texture counts as a change.
    EXPECT_TRUE(sampler->changed);

    EXPECT_TRUE(params->SetTexture("texture0", nullptr));
    EXPECT_EQ(sampler->GetTexture(), nullptr);

    // A value destroyed before its texture leaves the texture's link list clean.
    EXPECT_TRUE(params->SetTexture("texture0", b.get()));
    // Destroying the set while b is still linked must unhook every value from b's link list.
    params.reset();
    EXPECT_EQ(b->GetLinks().GetCount(), 0u);
}

TEST_F(ShaderParametersTest, SetValueAndCopyFrom) {
    // A standalone value with the same id and type as "tint", used as a copy source.
    v::ShaderParameterValue other(v::ShaderParameterType::Float3, "tint", 1);
    const float t[3] = {0.5f, 0.25f, 1};
    other.SetFloat3(t);
    // SetValue finds the set's value by the source's id and type and copies the data into it.
    EXPECT_TRUE(params->SetValue(&other));
    EXPECT_EQ(std::memcmp(params->Find("tint", v::ShaderParameterType::Float3)->GetData(), t, 12), 0);

    v::ShaderParameterValue wrongType(v::ShaderParameterType::Float4, "tint", 1);
    // Same id but another type: no value matches, so false.
    EXPECT_FALSE(params->SetValue(&wrongType));

    std::unique_ptr<v::Texture2D> tex(new v::Texture2D(nullptr));
    v::ShaderParameterValue sampler(v::ShaderParameterType::Sampler, "texture0", 1);
    sampler.SetTexture(tex.get());
    // For a sampler, SetValue copies the texture link rather than data bytes.
    EXPECT_TRUE(params->SetValue(&sampler));
    EXPECT_EQ(params->Find("texture0", v::ShaderParameterType::Sampler)->GetTexture(), tex.get());

    // CopyFrom between different types does nothing.
    v::ShaderParameterValue* tint = params->Find("tint", v::ShaderParameterType::Float3);
    // changed is cleared first so that any write by CopyFrom would show.
    tint->changed = false;
    tint->CopyFrom(wrongType);
    EXPECT_FALSE(tint->changed);
}

} // namespace

}  // namespace MQ_TEST_FILE
