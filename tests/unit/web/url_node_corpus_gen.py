#!/usr/bin/env python3
"""Writes url_node_corpus.txt: URL inputs (hand-written edge cases plus
combinations of schemes, authorities, hosts, paths, queries and fragments)
and setter cases. url_node_test.cpp runs each through node's URL and ours.

Run: python3 tests/unit/web/url_node_corpus_gen.py  (rewrites the corpus)
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Hand-written cases: [input] or [input, base].
HAND = [
    # whitespace handling
    ["  http://example.com/  "], ["\u0000\u001fhttp://example.com/\u001f "], ["ht\ttp://ex\nample.com/a\rb"],
    ["http://example.com/ a b "], ["\u007fhttp://example.com/"],
    # schemes
    ["HTTP://EXAMPLE.COM/"], ["hTtPs://a.b/"], ["a+b-c.d://host/x"], ["1http://a/"], ["+http://a/"],
    ["http:"], ["https:"], ["file:"], ["sc:"], ["sc:/"], ["sc://"], ["sc:///"], ["sc:////x"], ["http:/"], ["http://"],
    ["http:example.com"], ["http:/example.com/"], ["http:\\\\example.com\\a"], ["https:////example.com///"],
    ["ws://a/"], ["wss://a:443/"], ["ws://a:80/"], ["ftp://a:21/"], ["ftp://a:22/"], ["http://a:443/"],
    ["mailto:User@Example.COM"], ["javascript:alert(1)"], ["data:text/plain,hello world"],
    ["data:text/plain,hello #frag"], ["urn:isbn:0451450523"], ["tel:+1-555"], ["about:blank"],
    ["sc:opaque path?q#f"], ["sc:\u0001\u007f\u00e9"], ["sc: a "],
    # hosts: IPv4
    ["http://0x7f.1/"], ["http://127.1/"], ["http://0177.0.0.1/"], ["http://2130706433/"], ["http://4294967295/"],
    ["http://4294967296/"], ["http://0xffffffff/"], ["http://0x100000000/"], ["http://1.2.3.256/"],
    ["http://256.1.1.1/"], ["http://1.2.3.4.5/"], ["http://1.2.3.4./"], ["http://1.2.3.4../"], ["http://0x/"],
    ["http://0X.0x.0/"], ["http://00/"], ["http://08/"], ["http://09.1/"], ["http://0xg/"], ["http://1.0xg/"],
    ["http://a.1.2/"], ["http://a.b.0x1/"], ["http://999999999999/"], ["http://99999999999999999999999/"],
    ["http://1.2.65536/"], ["http://1.16777216/"], ["http://1.16777215/"], ["http://%30/"], ["http://%31.%32/"],
    ["http://１２７.0.0.1/"], ["http://127.0.0.1./"], ["sc://127.1/"], ["sc://0x7f.1/"],
    # hosts: IPv6
    ["http://[::1]/"], ["http://[0:0:0:0:0:0:0:1]/"], ["http://[1:0:0:0:0:0:0:0]/"], ["http://[1:0:0:2:0:0:0:3]/"],
    ["http://[1:0:0:2:0:0:3:4]/"], ["http://[0:1:0:1:0:1:0:1]/"], ["http://[::ffff:1.2.3.4]/"],
    ["http://[::1.2.3.4]/"], ["http://[1::2:3.4.5.6]/"], ["http://[FFFF::AbCd]/"], ["http://[::]/"],
    ["http://[::1"], ["http://[::1]x/"], ["http://[::1]:8080/"], ["http://[:1]/"], ["http://[1:2:3:4:5:6:7:8:9]/"],
    ["http://[1:2:3:4:5:6:7]/"], ["http://[1::2::3]/"], ["http://[::1.2.3]/"], ["http://[::1.2.3.4.5]/"],
    ["http://[::1.2.3.04]/"], ["http://[::1.2.3.256]/"], ["http://[1:2:3:4:5:6:7:1.2.3.4]/"], ["http://[12345::]/"],
    ["http://[::%31]/"], ["sc://[::1]/"], ["sc://[::1/"], ["http://[]/"], ["http://[1:2:3:4:5:6::]/"],
    ["http://[1:2:3:4:5:6:7::]/"],
    # hosts: domains and IDNA
    ["http://EXAMPLE.com./"], ["http://example.com../"], ["http://a..b/"], ["http://.a/"], ["http://./"],
    ["https://faß.de/"], ["https://xn--fa-hia.de/"], ["https://XN--FA-HIA.DE/"], ["http://☃.net/"],
    ["http://Ｅｘａｍｐｌｅ.com/"], ["http://example。com/"], ["http://münchen.de/"], ["http://xn--mnchen-3ya.de/"],
    ["http://ß/"], ["http://ς.gr/"], ["http://xn--/"], ["http://xn--a/"], ["http://xn--a.b/"],
    ["http://xn--zz/"], ["http://-a.b-/"], ["http://ab--cd/"], ["http://a_b/"], ["http://a~b/"],
    ["http://a%41b/"], ["http://a%2Eb/"], ["http://%zz/"], ["http://a%/"], ["http://%00/"], ["http://%C2%AD/"],
    ["http://a\u00adb/"], ["http://a\u200db/"], ["http://\u0661.\u0662/"], ["http://a.\u05d0/"],
    ["http://\u05d0\u0031/"], ["http://exa mple.org"], ["https://exa mple.org"], ["http://a<b/"], ["http://a^b/"],
    ["http://a|b/"], ["http://a*b/"], ["http://a$b/"], ["http://a&b/"], ["http://a'b/"], ["http://a(b/"],
    ["http://a,b/"], ["http://a;b/"], ["http://a=b/"], ["http://a`b/"], ["http://a{b/"], ["http://a\"b/"],
    ["http://\u0000/"], ["http://a\u007fb/"], ["http://\ufffd/"], ["http://\u0080/"],
    ["sc://a b/"], ["sc://a%20b/"], ["sc://ÿ/"], ["sc://a<b/"], ["sc://a^b/"], ["sc://a%zz/"], ["sc://EXAMPLE/"],
    ["sc://faß.de/"], ["sc://a\u007fb/"], ["sc://a\"b/"], ["sc://a{b}/"],
    # ports
    ["http://a:/"], ["http://a:0/"], ["http://a:65535/"], ["http://a:65536/"], ["http://a:00080/"],
    ["http://a:80/"], ["http://a:8o/"], ["http://a: 80/"], ["http://a:-1/"], ["http://a:1:2/"],
    ["sc://a:80/"], ["sc://a:/"], ["sc://:80/"], ["http://:80/"], ["file://a:80/"], ["http://a:99999999999999999/"],
    # userinfo
    ["http://user:pass@host/"], ["http://user@host/"], ["http://:pass@host/"], ["http://user:@host/"],
    ["http://@host/"], ["http://a@b@host/"], ["http://a:b:c@host/"], ["http://u s\"e<r>:p@s%s@host/"],
    ["http://ü:ä@host/"], ["http://@/"], ["http://user@/"], ["sc://user@/"], ["sc://user:pass@/"],
    ["http://a:b@c:d@host/"], ["http://a/b@c/"], ["http://a?b@c/"], ["http://a#b@c/"], ["http://a\\b@c/"],
    ["sc://a\\b@c/"], ["http://[::1]@host/"], ["http://us;er=x[y]|z@host/"],
    # paths and dot segments
    ["http://a/a/./b/../c"], ["http://a/./"], ["http://a/../"], ["http://a/.."], ["http://a/."], ["http://a/b/.."],
    ["http://a/b/."], ["http://a/%2e/b"], ["http://a/%2E%2e/b"], ["http://a/b/.%2e"], ["http://a/b/%2e."],
    ["http://a/b/..%2f"], ["http://a/.../"], ["http://a/b//../c"], ["http://a/\\b\\..\\c"], ["sc://a/\\b\\..\\c"],
    ["http://a/b c/\"d\"<e>`f`{g}|h^i[j]"], ["http://a/%zz/%41"], ["http://a/é/☃/𝌆"], ["http://a/?/"],
    ["sc://a/b/../c/./d"], ["sc:/a/../b"], ["sc:/.//p"], ["sc:/..//p"], ["sc://a/."], ["sc:a/../b"],
    ["http://a/b;c=d/e"], ["http://a/%2f/x"], ["http://a/..%00/"],
    # queries and fragments
    ["http://a/?a b\"c#d"], ["http://a/?'"], ["sc://a/?'"], ["http://a/?<>`{}|^"], ["http://a/?%zz&é=☃"],
    ["http://a/?#"], ["http://a/#"], ["http://a/?"], ["http://a/#a b\"<>`#{}"], ["http://a/#é%"],
    ["sc:x#a b`"], ["http://a/??x"], ["http://a/?x?y#z#w"], ["http://a/?\u0000\u001f\u007f"],
    # file URLs
    ["file:///C:/a/b"], ["file:///C|/a/b"], ["file:C:/a"], ["file:/C:/a"], ["file://C:/a"], ["file:c|"],
    ["file:///C:/.."], ["file:///C:/../.."], ["file:///c:/a/../../b"], ["file://localhost/x"],
    ["file://LOCALHOST/x"], ["file://host/x"], ["file://host/C|/x"], ["file://[::1]/x"], ["file://127.1/x"],
    ["file:///"], ["file://"], ["file:"], ["file:/"], ["file:x"], ["file:\\\\host\\share\\f"], ["file:/x/./../y"],
    ["file:///C:"], ["file:///C"], ["file:///C:x"], ["file://ex ample/"], ["file:///a?q#f"], ["file://faß.de/"],
    ["file://user@host/"], ["FILE:///X"], ["file:///%2e%2e/x"], ["file://a/C:/b/../.."], ["file:..", "file:///C:/x"],
    # relative references
    ["x", "http://a/b/c"], ["/x", "http://a/b/c"], ["//x", "http://a/b/c"], ["?x", "http://a/b/c?q#f"],
    ["#x", "http://a/b/c?q#f"], ["", "http://a/b/c?q#f"], [".", "http://a/b/c"], ["..", "http://a/b/c"],
    ["../../../../x", "http://a/b/c"], ["\\x", "http://a/b/c"], ["\\\\x/y", "http://a/b/c"], ["x:y", "http://a/b"],
    ["http:x", "http://a/b/c"], ["http:/x", "http://a/b/c"], ["https:x", "http://a/b/c"], ["http://x", "http://a/"],
    ["x", "sc://a/b/c"], ["/x", "sc://a/b/c"], ["//x", "sc://a/b/c"], ["\\x", "sc://a/b/c"], ["sc:x", "sc://a/b"],
    ["x", "sc:opaque"], ["#x", "sc:opaque"], ["?x", "sc:opaque"], ["", "sc:opaque?q#f"], ["#y", "sc:op?q#f"],
    ["x", "file:///C:/a/b"], ["/x", "file:///C:/a/b"], ["C|/x", "file:///D:/a"], ["/C|/x", "file:///D:/a"],
    ["//h/x", "file:///C:/a"], ["?q", "file:///a/b"], ["#f", "file:///a/b?q"], ["..", "file:///C:/"],
    ["x", "file://host/a/b"], ["/x", "file://host/a/b"], ["file:x", "file:///a/b"], ["file:/x", "file://h/a/b"],
    ["x", "data:text/plain,a"], ["./x", "http://a/b/"], ["x?q#f", "http://u:p@a:81/b/c?q#f"],
    ["//u@h:1/p", "http://a/"], ["a/%2e%2E/b", "http://a/c/d"], ["\u0000x", "http://a/"], ["  x  ", "http://a/"],
    ["http://[::1]:99999/", "http://a/"], ["x", "blob:http://a/b"], ["?x", "about:blank"],
    ["", "sc:"], ["/", "sc://h"], ["sc:", "sc://h/x"], ["/x", "sc:/a/b"], ["//", "sc:/a"],
    # blob origins
    ["blob:https://a.com:443/x"], ["blob:http://a.com:8080/x"], ["blob:sc://a/x"], ["blob:blob:https://a/x"],
    ["blob:file:///x"], ["blob:null/x"], ["blob:ws://a/"], ["blob:"],
    # unusual characters everywhere
    ["http://a/\ufeffx"], ["\ufeffhttp://a/"], ["http://a/\U0001F600?\U0001F600#\U0001F600"],
    ["http://a/%F0%9F"], ["sc://\u00e9\u0301/"], ["http://a/\u0085x"], ["non-special://h/p?q#f"],
    # punycode that decodes to ASCII only; label length at ICU's punycode limit
    ["http://xn--ab-/"], ["http://" + "\u00e9" * 1000 + ".com/"], ["http://" + "\u00e9" * 1001 + ".com/"],
]

# Combinatorial cases: scheme x authority x path x query x fragment.
SCHEMES = ["http", "https", "ws", "ftp", "file", "sc", "git+ssh"]
AUTHORITIES = ["//h", "//U:P@H:8080", "//[::1]:443", "//0x7f.1:21", "//", "/", ""]
PATHS = ["", "/a/./b/../c", "/%2e%2E/x", "\\a\\b", "/ é\"<>", "/C|/x"]
TAILS = ["", "?q r'", "#f g`", "?#"]

# Setter cases: (url, setter, value).
SETTER_URLS = ["https://u:p@example.com:8080/a/b?q#f", "sc://h/p", "sc:opaque?q", "file:///C:/x", "http://[::1]/",
               "data:a  #x"]
SETTERS = {
    "protocol": ["http", "HTTPS:", "sc", "file", "ws:x", "1x", "", "a b", "mailto:"],
    "username": ["", "me", "a:b@c", "é /"],
    "password": ["", "secret", "a:b@c"],
    "host": ["", "other.org", "other.org:81", "x:99999", "[::2]:1", "a b", "0x7f.1", "h:abc", "faß.de", "a/b",
             "a:", ":8"],
    "hostname": ["", "other.org", "other.org:81", "[::2]", "a%zz", "EXAMPLE.", "a?b"],
    "port": ["", "81", "443", "8080abc", "abc", "99999", "0", "  1"],
    "pathname": ["", "x/y", "/a/../b", "a?b#c", "\\x", "%2e", " é"],
    "search": ["", "?", "a=b c", "??x", "#x", "'"],
    "hash": ["", "#", "x y", "##x", "`"],
}


def main():
    seen = set()
    out = ["# Generated by url_node_corpus_gen.py: one JSON case per line (see url_node_compare.js)."]

    def add(item):
        key = json.dumps(item, ensure_ascii=False)
        if key not in seen:
            seen.add(key)
            out.append(key)

    for case in HAND:
        add(case)
    for scheme in SCHEMES:
        for authority in AUTHORITIES:
            for i, path in enumerate(PATHS):
                tail = TAILS[(i + len(authority)) % len(TAILS)]
                add([scheme + ":" + authority + path + tail])
    for base in ["http://a/b/c?q", "sc://a/b/c", "file:///C:/b/c"]:
        for rel in ["", "x", "./x", "../x", "/x", "//x/y", "?y", "#y", "C:/x", "..\\x", "%2e%2e/x", "x/..", "..."]:
            add([rel, base])
    for url in SETTER_URLS:
        for setter, values in SETTERS.items():
            for value in values:
                add({"url": url, "set": setter, "value": value})
    with open(os.path.join(HERE, "url_node_corpus.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    print(f"{len(out) - 1} cases")


if __name__ == "__main__":
    main()
