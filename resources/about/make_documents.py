#!/usr/bin/env python3
"""Writes license.html and acknowledgements.html for the About view from Debian's texts.

license.html: a short preamble and the GNU General Public License version 3 from
/usr/share/common-licenses/GPL-3. acknowledgements.html: for every component the program links,
loads at run time or embeds, the Debian copyright file of its package. The HTML view shows text
only: "<" and ">" are written as "&lt;" and "&gt;", and no other entity is used.
Run it again when the list of components changes; the HTML files are kept in the tree.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# (shown name, Debian package whose copyright file holds the licence, how the program uses it)
COMPONENTS = [
    ("JUCE", "juce-modules-source-data", "MIDI and audio devices; its module sources are compiled into the program"),
    ("POCO C++ Libraries", "libpoco-dev", "sockets, threads, logging, configuration and XML (linked)"),
    ("Expat XML parser", "libexpat1", "XML parsing inside the POCO XML library (linked)"),
    ("PCRE", "libpcre3", "regular expressions inside the POCO Foundation library (linked)"),
    ("zlib", "zlib1g", "compression of resources and documents (linked)"),
    ("GLFW", "libglfw3", "windows, input, clipboard and game pads (linked)"),
    ("Xlib", "libx11-6", "the X11 window system client library (linked)"),
    ("FreeType", "libfreetype6", "font rasterisation (linked)"),
    ("glslang", "glslang-dev", "shader compilation to SPIR-V (linked)"),
    ("SPIRV-Cross", "libspirv-cross-c-shared-dev", "shader translation for each OpenGL version (linked)"),
    ("stb", "libstb0", "PNG decoding (linked)"),
    ("UTF8-CPP", "libutfcpp-dev", "UTF-8 handling (compiled in from its headers)"),
    ("oscpack", "liboscpack1", "OSC packet parsing (linked)"),
    ("ALSA library", "libasound2", "MIDI and audio devices through JUCE (linked)"),
    ("JACK", "libjack-jackd2-0", "JACK audio through JUCE (loaded at run time when installed)"),
    ("libcurl", "libcurl4", "HTTPS requests through JUCE (loaded at run time when installed)"),
    ("Avahi", "libavahi-client3", "ZeroConf browsing and advertising (loaded at run time when installed)"),
    ("DejaVu Fonts", "fonts-dejavu-core", "DejaVu Sans and DejaVu Sans Mono (embedded)"),
]


def escape(text):
    return text.replace("<", "&lt;").replace(">", "&gt;")


def license_html():
    with open("/usr/share/common-licenses/GPL-3", encoding="utf-8") as f:
        gpl = f.read()
    paragraphs = [p.strip("\n") for p in gpl.split("\n\n") if p.strip()]
    out = ["<div>", "<h1>Moniquor License Agreement</h1>",
           "<h5>1. License</h5>",
           "<p>Moniquor is free software: you can redistribute it and/or modify it under the terms of the "
           "GNU General Public License as published by the Free Software Foundation, either version 3 of the "
           "License, or (at your option) any later version.</p>",
           "<h5>2. No Warranty</h5>",
           "<p>Moniquor is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without even "
           "the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU General "
           "Public License below for more details.</p>",
           "<h5>3. Third-Party Components</h5>",
           "<p>Moniquor uses the components named on the Acknowledgements page, each under its own license, "
           "which is shown there.</p>",
           "<h5>4. GNU General Public License, Version 3</h5>"]
    for p in paragraphs:
        out.append("<p>" + escape(p) + "</p>")
    out.append("</div>")
    return "\n".join(out) + "\n"


def acknowledgements_html():
    out = ["<div>", "<h1>Acknowledgements</h1>",
           "<p>Moniquor is built on the work of the following projects. Each section names a component and how "
           "Moniquor uses it, followed by its copyright and license as Debian ships them.</p>"]
    for name, package, use in COMPONENTS:
        with open("/usr/share/doc/%s/copyright" % package, encoding="utf-8") as f:
            text = f.read().rstrip("\n")
        out.append("<h6>%s</h6>" % escape(name))
        out.append("<code style=\"white-space: pre\">Used for: %s\nDebian package: %s\n\n%s</code>"
                   % (escape(use), package, escape(text)))
    icomoon = os.path.join(HERE, "..", "..", "licences", "IcoMoon-Free.txt")
    with open(icomoon, encoding="utf-8") as f:
        text = f.read().rstrip("\n")
    out.append("<h6>IcoMoon-Free</h6>")
    out.append("<code style=\"white-space: pre\">Used for: the icon font (embedded)\n\n%s</code>" % escape(text))
    out.append("</div>")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    with open(os.path.join(HERE, "license.html"), "w", encoding="utf-8") as f:
        f.write(license_html())
    with open(os.path.join(HERE, "acknowledgements.html"), "w", encoding="utf-8") as f:
        f.write(acknowledgements_html())
