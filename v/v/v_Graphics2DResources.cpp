/*
 * Keeps the process-wide font, glyph and atlas store for 2D drawing. GetInstance builds it once
 * under a mutex and registers DestroyInstance with atexit. The constructor starts FreeType and
 * opens the built-in font first, so it gets font id 1. It then creates one A8 atlas and reserves a
 * 3x3 white block in it. Glyphs are rendered lazily per font and pixel size into that atlas. When
 * the atlas is full, ClearGlyphCache drops every size record, empties the atlas and re-adds the
 * white block, so glyph and size pointers from earlier calls must not be kept across GetGlyph.
 */
#include "v/v_Graphics2DResources.h"

#include "v/v_App.h"
#include "v/v_BuiltinFont.h"
#include "v/v_Log.h"
#include "v/v_RenderDevice.h"
#include "v/v_TextureAtlas.h"
#include "v/v_TextureResource.h"

#include <Poco/Format.h>
#include <Poco/Mutex.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace v {

const char* const Graphics2DResources::kInternalFontName = "font-internal";

namespace {

// Upper bound on the atlas side; InitRenderResources lowers it to the device's texture limit.
const int kMaxAtlasSide = 4096;

Graphics2DResources* gInstance = nullptr;

// The mutex is never a plain static object, so it cannot be destroyed before DestroyInstance runs
// at exit.
Poco::Mutex& InstanceMutex() {
    // Made by the first call and destroyed at exit after the singleton.
    static Poco::Mutex* mutex = new Poco::Mutex;
    return *mutex;
}

// Runs through atexit. It deletes the singleton before the mutex so that the destructor never
// outlives the lock's storage.
void DestroyInstance() {
    delete gInstance;
    gInstance = nullptr;
    delete &InstanceMutex();
}

// Atlases live until the process ends; kept reachable here once their store is gone.
std::vector<TextureAtlas*>& KeptAtlases() {
    static std::vector<TextureAtlas*>* kept = new std::vector<TextureAtlas*>;
    return *kept;
}

// Set while the application is shutting down: the store then leaves its fonts to the process end.
bool IsApplicationExiting() {
    App* app = App::GetInstance();
    return app && app->IsExiting();
}

// Gives the object's address as an integer for the CONSTRUCT/DESTRUCT log ids.
uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

} // namespace

// ---------------------------------------------------------------------------------------------

Graphics2DFont::Graphics2DFont(FT_Face face_, int id_)
    : face(face_), id(id_), fixedWidth((face_->face_flags & FT_FACE_FLAG_FIXED_WIDTH) != 0) {
    V_LOG_DEBUG(GetFrameworkLogger(), Poco::format("v.Graphics2DFont: CONSTRUCT: ID[%?d]", Address(this)));
}

Graphics2DFont::~Graphics2DFont() {
    V_LOG_DEBUG(GetFrameworkLogger(), Poco::format("v.Graphics2DFont: DESTRUCT: ID[%?d]", Address(this)));
    // The face is freed before the size records; the records hold only metrics and atlas
    // coordinates, not FreeType data.
    FT_Done_Face(face);
    for (auto& entry : sizes) delete entry.second;
    sizes.clear();
}

void Graphics2DFont::SetPixelSize(int pixelSize) {
    // currentPixelSize starts at -1, so the first call always reaches FreeType. Repeated sizes
    // skip FT_Set_Pixel_Sizes.
    if (pixelSize == currentPixelSize) return;
    currentPixelSize = pixelSize;
    // Negative sizes are clamped to 0 before the unsigned cast.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(pixelSize, 0)));
}

// ---------------------------------------------------------------------------------------------

Graphics2DResources* Graphics2DResources::GetInstance() {
    Poco::Mutex& mutex = InstanceMutex();
    Poco::Mutex::ScopedLock lock(mutex);
    // Creation and the atexit registration both happen under the lock, so two threads cannot both
    // build the store.
    if (gInstance == nullptr) {
        gInstance = new Graphics2DResources();
        std::atexit(DestroyInstance);
    }
    return gInstance;
}

Graphics2DResources::Graphics2DResources() : logger(GetLogger("v.Graphics2DResources")) {
    V_LOG_DEBUG(logger, Poco::format("CONSTRUCT: ID[%?d]", Address(this)));
    InitFontSystem();
    InitRenderResources();
}

Graphics2DResources::~Graphics2DResources() {
    // While exiting, fonts are moved to a vector that is never freed, and the library is left
    // open. Otherwise every face and then the FreeType library are released.
    if (IsApplicationExiting()) {
        // Faces and the library are left to the end of the process.
        static std::vector<Graphics2DFont*>* keptFonts = new std::vector<Graphics2DFont*>;
        for (auto& entry : fonts) keptFonts->push_back(entry.second);
    } else {
        V_LOG_DEBUG(logger, Poco::format("DESTRUCT: ID[%?d]", Address(this)));
        for (auto& entry : fonts) delete entry.second;
        fonts.clear();
        if (library != nullptr) FT_Done_FreeType(library);
        library = nullptr;
    }
    fonts.clear();
    fontIds.clear();
    atlasImages.clear();
    // The atlas is never deleted here in either branch; it is only parked in KeptAtlases.
    if (atlas != nullptr) KeptAtlases().push_back(atlas);
}

void Graphics2DResources::InitFontSystem() {
    V_LOG_NOTICE(logger, "InitFontSystem...");
    V_LOG_DEBUG(logger, Poco::format("Init FreeType: %i.%i.%i...", static_cast<int>(FREETYPE_MAJOR),
                                     static_cast<int>(FREETYPE_MINOR), static_cast<int>(FREETYPE_PATCH)));
    // On failure library stays null, which makes every later OpenFontFromMemory and OpenFontFile
    // return -1.
    if (FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        V_LOG_ERROR(logger, "Could not init freetype library!\n");
        return;
    }
    V_LOG_NOTICE(logger, "Creating internal fonts...");
    // Opened before any other font while nextFontId is still 1, which is what makes the built-in
    // font id 1.
    OpenFontFromMemory(kInternalFontName, mq_builtin_font, mq_builtin_font_size);
    V_LOG_NOTICE(logger, "Creating internal fonts... DONE!");
    V_LOG_NOTICE(logger, "InitFontSystem... DONE!");
}

void Graphics2DResources::InitRenderResources() {
    V_LOG_NOTICE(logger, "InitRenderResources...");
    int side = kMaxAtlasSide;
    if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(true)) {
        const int max = device->capabilities.MAX_TEXTURE_SIZE;
        // A non-positive capability is treated as unknown and keeps 4096; otherwise the side is
        // min(max, 4096), e.g. 2048 on a 2048-limited device.
        if (max > 0) side = std::min(max, kMaxAtlasSide);
    }
    atlas = new TextureAtlas({side, side, 1}, PixelFormat::A8);
    V_LOG_NOTICE(logger, Poco::format("Created texture atlas of size %?d", side));
    AddWhiteBlock();
    // whiteUV is the 3-pixel block side in texture units, e.g. 3/4096 on a 4096 atlas; shape
    // vertices sample the atlas there to get solid colour.
    whiteUV[0] = 3.0f * atlas->GetInverseWidth();
    whiteUV[1] = 3.0f * atlas->GetInverseHeight();
    V_LOG_NOTICE(logger, "InitRenderResources... DONE!");
}

void Graphics2DResources::AddWhiteBlock() {
    // Nine bytes, one per pixel of the 3x3 A8 block.
    static const uint8_t kWhite[9] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
    atlas->AddRegion(3, 3, kWhite);
}

int Graphics2DResources::GetMaxTextPixelSize() const {
    // A quarter of the atlas width, e.g. 1024 for a 4096 atlas; at least 1, and 1 when there is no
    // atlas.
    return atlas != nullptr ? std::max(1, atlas->GetWidth() / 4) : 1;
}

int Graphics2DResources::AddFace(const std::string& name, FT_Face face) {
    // A face without a Unicode map is freed at once and consumes no id.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        V_LOG_ERROR(logger, "Could not set Unicode character map");
        FT_Done_Face(face);
        return -1;
    }
    const int id = nextFontId++;
    // Registers the id under the name or path. fontIds serves both open methods, so a file path
    // equal to a memory font's name returns that font.
    fontIds[name] = id;
    fonts[id] = new Graphics2DFont(face, id);
    return id;
}

int Graphics2DResources::OpenFontFromMemory(const std::string& name, const void* data, std::size_t size) {
    auto it = fontIds.find(name);
    // A name that is already open returns its existing id without touching FreeType again.
    if (it != fontIds.end()) return it->second;
    FT_Face face = nullptr;
    if (library == nullptr ||
        FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0, &face) != 0) {
        V_LOG_ERROR(logger, Poco::format("Could not open font from memory: '%s'", name));
        return -1;
    }
    return AddFace(name, face);
}

int Graphics2DResources::OpenFontFile(const std::string& path) {
    auto it = fontIds.find(path);
    if (it != fontIds.end()) return it->second;
    FT_Face face = nullptr;
    if (library == nullptr || FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        V_LOG_ERROR(logger, Poco::format("Could not open font file: '%s'", path));
        return -1;
    }
    return AddFace(path, face);
}

Graphics2DFont* Graphics2DResources::FindFont(int id) const {
    auto it = fonts.find(id);
    return it == fonts.end() ? nullptr : it->second;
}

bool Graphics2DResources::HasGlyph(Graphics2DFont* font, uint32_t codePoint) const {
    // FreeType's glyph index 0 is the missing glyph, so only fonts that really map the code point
    // count.
    return font != nullptr && FT_Get_Char_Index(font->face, codePoint) != 0;
}

Graphics2DFontSize* Graphics2DResources::GetFontSize(Graphics2DFont* font, int pixelSize) {
    if (font == nullptr) return nullptr;
    auto it = font->sizes.find(pixelSize);
    if (it != font->sizes.end()) return it->second;
    font->SetPixelSize(pixelSize);
    auto* record = new Graphics2DFontSize;
    const FT_Face face = font->face;
    // Scales design units to pixels. For example, pixelSize 10 with 1000 units per EM, height
    // 1200, ascender 800 and descender -200 gives lineHeight 12, ascender 8, descender -2, and
    // lineGap 12 - 8 + (-2) = 2.
    const double scale = static_cast<double>(pixelSize) / static_cast<double>(face->units_per_EM);
    record->lineHeight = static_cast<float>(face->height * scale);
    record->ascender = static_cast<float>(face->ascender * scale);
    record->descender = static_cast<float>(face->descender * scale);
    record->lineGap = record->lineHeight - record->ascender + record->descender;
    font->sizes[pixelSize] = record;
    return record;
}

Graphics2DGlyph* Graphics2DResources::GetGlyph(Graphics2DFont* font, int pixelSize, uint32_t codePoint) {
    if (font == nullptr) return nullptr;
    Graphics2DFontSize* size = GetFontSize(font, pixelSize);
    // A glyph that is already cached returns at once; unordered_map keeps element addresses stable
    // while the map grows.
    auto found = size->glyphs.find(codePoint);
    if (found != size->glyphs.end()) return &found->second;

    // GetFontSize skips SetPixelSize on a cache hit, and another size may have been set since, so
    // the face size is set again before rendering.
    font->SetPixelSize(pixelSize);
    if (FT_Get_Char_Index(font->face, codePoint) == 0) return nullptr;
    if (FT_Load_Char(font->face, codePoint, FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT) != 0) {
        V_LOG_ERROR(logger, "Could not load character\n");
        return nullptr;
    }

    const FT_GlyphSlot slot = font->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // The cache entry is created before the atlas upload; if the atlas is full, ClearGlyphCache
    // deletes it along with everything else.
    Graphics2DGlyph& glyph = size->glyphs[codePoint];
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    glyph.bearingX = slot->bitmap_left;
    glyph.bearingY = slot->bitmap_top;
    // FreeType advances are 26.6 fixed point; shifting by 6 drops the fraction, e.g. 650 becomes
    // 10 pixels.
    glyph.advanceX = static_cast<float>(slot->advance.x >> 6);
    glyph.advanceY = static_cast<float>(slot->advance.y >> 6);

    // The atlas takes rows of exactly width bytes; repack when FreeType pads or flips its rows.
    const uint8_t* pixels = bitmap.buffer;
    std::vector<uint8_t> packed;
    if (pixels != nullptr && glyph.width > 0 && glyph.height > 0 && bitmap.pitch != glyph.width) {
        packed.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height));
        const int pitch = bitmap.pitch;
        // For a negative pitch, copying starts |pitch|*(height-1) bytes into the buffer and steps
        // back by |pitch| each row.
        const uint8_t* row0 = pitch >= 0 ? bitmap.buffer : bitmap.buffer - pitch * (glyph.height - 1);
        for (int r = 0; r < glyph.height; ++r)
            std::memcpy(&packed[static_cast<size_t>(r) * static_cast<size_t>(glyph.width)], row0 + pitch * r,
                        static_cast<size_t>(glyph.width));
        pixels = packed.data();
    }

    // Empty bitmaps such as a space still get a region, with no pixel data.
    const int region = atlas->AddRegion(glyph.width, glyph.height, glyph.width > 0 && glyph.height > 0 ? pixels : nullptr);
    if (region < 0) {
        V_LOG_ERROR(logger, "Texture atlas FULL!");
        ClearGlyphCache();
        return nullptr;
    }
    const TextureAtlas::Rect rect = atlas->GetRegionRect(region);
    const TextureAtlas::UV uv = atlas->GetRegionUV(region);
    glyph.atlasX = rect.x;
    glyph.atlasY = rect.y;
    glyph.uMin = uv.uMin;
    glyph.uMax = uv.uMax;
    glyph.vMin = uv.vMin;
    glyph.vMax = uv.vMax;
    return &glyph;
}

void Graphics2DResources::ClearGlyphCache() {
    for (auto& fontEntry : fonts) {
        // Only the size records are deleted; faces and their ids stay valid.
        for (auto& sizeEntry : fontEntry.second->sizes) delete sizeEntry.second;
        fontEntry.second->sizes.clear();
    }
    atlas->Clear();
    // The white block must come back after every clear, because shapes rely on whiteUV.
    AddWhiteBlock();
}

int Graphics2DResources::AddAtlasImage(const void* pixels, int width, int height) {
    const int region = atlas->AddRegion(width, height, pixels);
    // A full atlas returns -1 and consumes no image id.
    if (region < 0) return -1;
    const int id = nextImageId++;
    const TextureAtlas::Rect rect = atlas->GetRegionRect(region);
    const TextureAtlas::UV uv = atlas->GetRegionUV(region);
    // The image shares the glyph atlas and records both its pixel rectangle and its texture
    // coordinates.
    atlasImages[id] = {id, rect.x, rect.y, rect.width, rect.height, uv.uMin, uv.uMax, uv.vMin, uv.vMax};
    return id;
}

const Graphics2DAtlasImage* Graphics2DResources::FindAtlasImage(int id) const {
    auto it = atlasImages.find(id);
    return it == atlasImages.end() ? nullptr : &it->second;
}

} // namespace v
