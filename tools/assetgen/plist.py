"""Minimal XML property-list writer (and reader, for self-checks) for the sheet and particle files."""

from xml.sax.saxutils import escape
import xml.etree.ElementTree as ET

HEADER = (
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
    '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
    '<plist version="1.0">\n'
)


def _emit(value, depth, out):
    pad = "    " * depth
    if isinstance(value, bool):
        out.append(f"{pad}<{'true' if value else 'false'}/>")
    elif isinstance(value, int):
        out.append(f"{pad}<integer>{value}</integer>")
    elif isinstance(value, float):
        # repr keeps the shortest exact form, so regenerating never drifts
        out.append(f"{pad}<real>{value!r}</real>")
    elif isinstance(value, str):
        out.append(f"{pad}<string>{escape(value)}</string>")
    elif isinstance(value, dict):
        out.append(f"{pad}<dict>")
        for key, item in value.items():
            out.append(f"{pad}    <key>{escape(str(key))}</key>")
            _emit(item, depth + 1, out)
        out.append(f"{pad}</dict>")
    elif isinstance(value, (list, tuple)):
        out.append(f"{pad}<array>")
        for item in value:
            _emit(item, depth + 1, out)
        out.append(f"{pad}</array>")
    else:
        raise TypeError(f"cannot write {type(value).__name__} to a plist")


def dumps(root):
    out = []
    _emit(root, 0, out)
    return HEADER + "\n".join(out) + "\n</plist>\n"


def write(path, root):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(dumps(root))


def _parse(node):
    tag = node.tag
    if tag == "dict":
        children = list(node)
        if len(children) % 2:
            raise ValueError("dict with a key and no value")
        result = {}
        for key, value in zip(children[0::2], children[1::2]):
            if key.tag != "key":
                raise ValueError(f"expected <key>, found <{key.tag}>")
            result[key.text or ""] = _parse(value)
        return result
    if tag == "array":
        return [_parse(c) for c in node]
    if tag == "string":
        return node.text or ""
    if tag == "integer":
        return int(node.text)
    if tag == "real":
        return float(node.text)
    if tag in ("true", "false"):
        return tag == "true"
    raise ValueError(f"unsupported plist element <{tag}>")


def read(path):
    root = ET.parse(path).getroot()
    if root.tag != "plist" or len(root) != 1:
        raise ValueError(f"{path}: not a property list")
    return _parse(root[0])
