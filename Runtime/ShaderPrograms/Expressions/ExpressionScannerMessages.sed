# flex writes its fatal messages with its own "yy" function names whatever the prefix: they are
# renamed to the prefixed functions the scanner really has (the buffer refill keeps its name).
s/\(in \)yy\(ensure_buffer_stack()\|_create_buffer()\|_scan_buffer()\|_scan_bytes()\)"/\1Expression\2"/
s/"yy\(set_lineno\|set_column\) called/"Expression\1 called/
