using System;
using System.Text;

namespace MorixEngineInternal
{
    // The engine resolves every redirect it follows here: the "Location" value is a reference
    // resolved against the URL that answered, by the generic reference resolution of URIs.
    internal static class WebRequestUtils
    {
        struct UriParts
        {
            public string scheme;
            public string authority;
            public string path;
            public string query;
            public string fragment;
        }

        internal static string RedirectTo(string baseUri, string targetUri)
        {
            if (targetUri == null)
                targetUri = string.Empty;
            if (baseUri == null)
                baseUri = string.Empty;
            // Servers send surrounding blanks now and then; they are never part of the reference.
            targetUri = targetUri.Trim();
            UriParts b = Split(baseUri.Trim());
            UriParts r = Split(targetUri);
            // A base without a scheme cannot anchor a reference: the reference goes on as sent.
            if (b.scheme == null)
                return targetUri;

            // Non-strict rule: "http:g" against an "http" base is a relative reference.
            if (r.scheme != null && string.Equals(r.scheme, b.scheme, StringComparison.OrdinalIgnoreCase) && r.authority == null)
                r.scheme = null;

            UriParts t;
            if (r.scheme != null)
            {
                t.scheme = r.scheme;
                t.authority = r.authority;
                t.path = RemoveDotSegments(r.path);
                t.query = r.query;
            }
            else
            {
                if (r.authority != null)
                {
                    t.authority = r.authority;
                    t.path = RemoveDotSegments(r.path);
                    t.query = r.query;
                }
                else
                {
                    if (r.path.Length == 0)
                    {
                        t.path = b.path;
                        t.query = r.query ?? b.query;
                    }
                    else
                    {
                        if (r.path[0] == '/')
                            t.path = RemoveDotSegments(r.path);
                        else
                            t.path = RemoveDotSegments(Merge(b, r.path));
                        t.query = r.query;
                    }
                    t.authority = b.authority;
                }
                t.scheme = b.scheme;
            }
            t.fragment = r.fragment;
            return Join(t);
        }

        // scheme ":" , "//" authority, path, "?" query, "#" fragment; null where the part is absent.
        static UriParts Split(string text)
        {
            UriParts parts;
            parts.scheme = null;
            parts.authority = null;
            parts.query = null;
            parts.fragment = null;
            int end = text.Length;
            int hash = text.IndexOf('#');
            if (hash >= 0)
            {
                parts.fragment = text.Substring(hash + 1);
                end = hash;
            }
            int question = text.IndexOf('?', 0, end);
            if (question >= 0)
            {
                parts.query = text.Substring(question + 1, end - question - 1);
                end = question;
            }
            int start = 0;
            int colon = text.IndexOf(':', 0, end);
            if (colon > 0 && IsScheme(text, colon))
            {
                parts.scheme = text.Substring(0, colon);
                start = colon + 1;
            }
            if (end - start >= 2 && text[start] == '/' && text[start + 1] == '/')
            {
                int slash = text.IndexOf('/', start + 2, end - start - 2);
                int authorityEnd = slash >= 0 ? slash : end;
                parts.authority = text.Substring(start + 2, authorityEnd - start - 2);
                start = authorityEnd;
            }
            parts.path = text.Substring(start, end - start);
            return parts;
        }

        static bool IsScheme(string text, int colon)
        {
            if (!IsAsciiLetter(text[0]))
                return false;
            for (int i = 1; i < colon; ++i)
            {
                char c = text[i];
                if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
                    return false;
            }
            return true;
        }

        static bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

        static string Merge(UriParts b, string path)
        {
            if (b.authority != null && b.path.Length == 0)
                return "/" + path;
            int slash = b.path.LastIndexOf('/');
            return slash < 0 ? path : b.path.Substring(0, slash + 1) + path;
        }

        // "." and ".." segments go, a ".." taking the segment before it; none climbs above the root.
        static string RemoveDotSegments(string input)
        {
            StringBuilder output = new StringBuilder(input.Length);
            while (input.Length != 0)
            {
                if (input.StartsWith("../", StringComparison.Ordinal))
                    input = input.Substring(3);
                else if (input.StartsWith("./", StringComparison.Ordinal))
                    input = input.Substring(2);
                else if (input.StartsWith("/./", StringComparison.Ordinal))
                    input = input.Substring(2);
                else if (input == "/.")
                    input = "/";
                else if (input.StartsWith("/../", StringComparison.Ordinal) || input == "/..")
                {
                    input = input.Length == 3 ? "/" : input.Substring(3);
                    DropLastSegment(output);
                }
                else if (input == "." || input == "..")
                    input = string.Empty;
                else
                {
                    int next = input.IndexOf('/', input[0] == '/' ? 1 : 0);
                    if (next < 0)
                        next = input.Length;
                    output.Append(input, 0, next);
                    input = input.Substring(next);
                }
            }
            return output.ToString();
        }

        static void DropLastSegment(StringBuilder output)
        {
            int i = output.Length - 1;
            while (i >= 0 && output[i] != '/')
                --i;
            output.Length = i < 0 ? 0 : i;
        }

        static string Join(UriParts t)
        {
            StringBuilder text = new StringBuilder();
            if (t.scheme != null)
                text.Append(t.scheme).Append(':');
            if (t.authority != null)
                text.Append("//").Append(t.authority);
            text.Append(t.path);
            if (t.query != null)
                text.Append('?').Append(t.query);
            if (t.fragment != null)
                text.Append('#').Append(t.fragment);
            return text.ToString();
        }
    }
}
