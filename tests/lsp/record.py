"""Keeps the bytes a test sends to the server, as seeds for the fuzzer."""
import os


def recording_file(name):
    """An open file in $LSP_RECORD for the test `name`, or None."""
    folder = os.environ.get("LSP_RECORD")
    if not folder:
        return None
    os.makedirs(folder, exist_ok=True)
    return open(os.path.join(folder, name), "wb")
