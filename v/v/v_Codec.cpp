#include "v/v_Codec.h"

#include <Poco/Base32Decoder.h>
#include <Poco/Base32Encoder.h>
#include <Poco/Base64Decoder.h>
#include <Poco/Base64Encoder.h>
#include <Poco/DeflatingStream.h>
#include <Poco/DigestStream.h>
#include <Poco/Exception.h>
#include <Poco/MD5Engine.h>
#include <Poco/MemoryStream.h>
#include <Poco/StreamCopier.h>

#include <stb_image_write.h>
#include <zlib.h>

#include <algorithm>
#include <sstream>

namespace v {

std::string DeflateString(const std::string& bytes) {
    if (bytes.empty()) {
        // The deflating stream writes nothing at all for no input; a valid stream still has a
        // header, an empty final block and the checksum.
        Bytef buffer[32];
        uLongf size = sizeof(buffer);
        const Bytef none = 0;
        if (compress2(buffer, &size, &none, 0, Z_DEFAULT_COMPRESSION) != Z_OK) {
            throw Poco::IOException("zlib: cannot compress");
        }
        return std::string(reinterpret_cast<const char*>(buffer), size);
    }
    std::ostringstream out;
    Poco::DeflatingOutputStream deflater(out, Poco::DeflatingStreamBuf::STREAM_ZLIB,
                                         Z_DEFAULT_COMPRESSION);
    deflater.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    deflater.close();
    return out.str();
}

namespace {

// Inflates a whole zlib stream. A stream that ends before zlib's end marker (cut short, or
// missing its checksum) is an error like any other zlib error; bytes after the end are ignored.
std::string InflateAll(const unsigned char* data, std::size_t size) {
    z_stream z{};
    int rc = inflateInit(&z);
    if (rc != Z_OK) throw Poco::IOException(zError(rc));
    std::string out;
    unsigned char chunk[8192];
    std::size_t offset = 0;
    rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (z.avail_in == 0 && offset < size) {
            const std::size_t n = std::min<std::size_t>(size - offset, 1u << 30);
            z.next_in = const_cast<unsigned char*>(data + offset);
            z.avail_in = static_cast<uInt>(n);
            offset += n;
        }
        z.next_out = chunk;
        z.avail_out = sizeof(chunk);
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(reinterpret_cast<const char*>(chunk), sizeof(chunk) - z.avail_out);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && offset >= size) {
            inflateEnd(&z);
            throw Poco::IOException("zlib stream ends before its end marker");
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            inflateEnd(&z);
            throw Poco::IOException(zError(rc));
        }
    }
    inflateEnd(&z);
    return out;
}

} // namespace

std::string InflateString(const std::string& zlibData) {
    return InflateAll(reinterpret_cast<const unsigned char*>(zlibData.data()), zlibData.size());
}

std::string InflateBuffer(const void* data, std::size_t size) {
    return InflateAll(static_cast<const unsigned char*>(data), size);
}

namespace {

std::string Base64EncodeStream(std::istream& in) {
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    Poco::StreamCopier::copyStream(in, encoder, 8192);
    encoder.close();
    std::string text = out.str();
    // The encoder ends a line after a full group only; a last line that its padded group fills
    // to 72 characters gets its line end here, like every other full line.
    if (!text.empty() && text.back() != '\n' && text.size() % 74 == 72) text += "\r\n";
    return text;
}

} // namespace

std::string Base64Encode(const std::string& bytes) {
    std::istringstream in(bytes);
    return Base64EncodeStream(in);
}

std::string Base64EncodeBytes(const void* data, std::size_t size) {
    Poco::MemoryInputStream in(static_cast<const char*>(data), size);
    return Base64EncodeStream(in);
}

std::string Base64Decode(const std::string& text) {
    std::istringstream in(text);
    Poco::Base64Decoder decoder(in);
    std::string out;
    Poco::StreamCopier::copyToString(decoder, out, 8192);
    return out;
}

std::string Base32Encode(const std::string& bytes) {
    std::istringstream in(bytes);
    std::ostringstream out;
    Poco::Base32Encoder encoder(out, true);
    Poco::StreamCopier::copyStream(in, encoder, 8192);
    encoder.close();
    return out.str();
}

std::string Base32Decode(const std::string& text) {
    std::istringstream in(text);
    Poco::Base32Decoder decoder(in);
    std::string out;
    Poco::StreamCopier::copyToString(decoder, out, 8192);
    return out;
}

std::string MD5Hex(const std::string& bytes) {
    Poco::MD5Engine engine;
    Poco::DigestOutputStream out(engine);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return Poco::DigestEngine::digestToHex(engine.digest());
}

namespace {

// The PNG writer hands over the whole file in one piece.
void WritePNGToBuffer(void* context, void* data, int size) {
    if (size <= 0) return;
    static_cast<Poco::Buffer<char>*>(context)->assign(static_cast<const char*>(data),
                                                      static_cast<std::size_t>(size));
}

} // namespace

Poco::Buffer<char>* EncodePNG(const void* pixels, int width, int height, int components) {
    stbi_write_png_compression_level = 9;
    auto* buffer = new Poco::Buffer<char>(0);
    // The writer knows 1 to 4 components only; anything else gets no PNG.
    if (components < 1 || components > 4 || width <= 0 || height <= 0 || !pixels) return buffer;
    stbi_write_png_to_func(WritePNGToBuffer, buffer, width, height, components, pixels,
                           width * components);
    return buffer;
}

} // namespace v
