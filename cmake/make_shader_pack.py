#!/usr/bin/env python3
"""Builds the built-in resource pack from its XML template.

Each <source profile='P' spirv='NAME'/> becomes a source element holding the Base64 of
SPIRV_DIR/NAME.spv; each <source profile='P' file='NAME'/> one holding the text of
SOURCE_DIR/NAME. Comments are dropped. Writes the XML text and its zlib stream.
"""
import argparse
import base64
import re
import sys
import zlib

SOURCE_RE = re.compile(r"<source profile='([^']+)' (spirv|file)='([^']+)'/>")


def base64_lines(data, width=72):
    text = base64.b64encode(data).decode("ascii")
    return "\n".join(text[i:i + width] for i in range(0, len(text), width))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--template", required=True)
    parser.add_argument("--spirv-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--xml", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    with open(args.template, encoding="utf-8") as f:
        template = f.read()
    template = re.sub(r"<!--.*?-->\n?", "", template, flags=re.S)

    def expand(match):
        profile, kind, name = match.groups()
        if kind == "spirv":
            with open(f"{args.spirv_dir}/{name}.spv", "rb") as f:
                words = f.read()
            if len(words) < 4 or words[:4] != b"\x03\x02\x23\x07":
                sys.exit(f"{name}.spv is not a little-endian SPIR-V module")
            text = base64_lines(words)
        else:
            with open(f"{args.source_dir}/{name}", encoding="utf-8") as f:
                text = f.read()
        if "]]>" in text:
            sys.exit(f"{name} cannot be put in a CDATA section")
        return f"<source profile='{profile}'><![CDATA[\n{text}]]></source>"

    xml = SOURCE_RE.sub(expand, template)
    data = zlib.compress(xml.encode("utf-8"), 9)
    if data[0] != 0x78:
        sys.exit("unexpected zlib header")
    with open(args.xml, "w", encoding="utf-8") as f:
        f.write(xml)
    with open(args.out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
