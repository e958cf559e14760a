"""Fixtures of the Python module's tests: small MP3 files built in code."""
import pytest

# MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo: 417 bytes a frame.
FRAME = b"\xff\xfb\x90\x64" + bytes(413)


@pytest.fixture
def blank_mp3(tmp_path):
    """An MP3 file of 200 silent frames (about 5.2 s) without tags."""
    path = tmp_path / "song.mp3"
    path.write_bytes(FRAME * 200)
    return str(path)
