"""The game's shader records compile as the runner compiles them, and the GLSL
emitted for them passes glslang's own front end (the shadercheck tool, and
Debian's glslangValidator program on the texts it writes); a broken record is
reported on its own line."""
import json
import os
import subprocess
import sys
import tempfile

build = sys.argv[1]
tool = os.path.join(build, "shadercheck")
game = os.path.join(build, "game", "tindral.win")

out = subprocess.run([tool, game], capture_output=True, text=True)
assert out.returncode == 0, (out.returncode, out.stdout, out.stderr)
lines = out.stdout.splitlines()
assert len(lines) == 1 and lines[0].startswith("0 shaderFlash: ok, "), lines

# The emitted texts, checked by the validator program as GLSL 3.30 and linked together.
with tempfile.TemporaryDirectory() as tmp:
    subprocess.run([tool, "--emit", tmp, game], check=True, capture_output=True)
    texts = sorted(os.listdir(tmp))
    assert texts == ["0.frag", "0.vert"], texts
    check = subprocess.run(["glslangValidator", "-l"] + [os.path.join(tmp, t) for t in texts],
                           capture_output=True, text=True)
    assert check.returncode == 0, (check.stdout, check.stderr)

# The same container with a broken pixel text and a record without HLSL texts.
desc = json.loads(subprocess.run([os.path.join(build, "formdump"), "--json", game], capture_output=True,
                                 text=True, check=True).stdout)
good = desc["SHDR"][0]
broken = dict(good, name="broken", sources=good["sources"][:5] + ["float4 main() : COLOR0 { return 1 +; }"] +
              good["sources"][6:])
glsl_only = dict(good, name="glslonly", sources=good["sources"][:4] + [None] * 4)
desc["SHDR"] = [good, broken, glsl_only]
with tempfile.TemporaryDirectory() as tmp:
    json_path = os.path.join(tmp, "d.json")
    win = os.path.join(tmp, "d.win")
    with open(json_path, "w") as f:
        json.dump(desc, f)
    subprocess.run([os.path.join(build, "formwrite"), json_path, win], check=True)
    out = subprocess.run([tool, win], capture_output=True, text=True)
    assert out.returncode == 1, (out.returncode, out.stdout, out.stderr)
    lines = out.stdout.splitlines()
    assert len(lines) == 3, lines
    assert lines[0].startswith("0 shaderFlash: ok, "), lines
    assert lines[1].startswith("1 broken: pixel error: ") and "ERROR" in lines[1], lines
    assert lines[2] == "2 glslonly: vertex error: Invalid shader", lines

# A file that is not a container.
with tempfile.NamedTemporaryFile(suffix=".win") as f:
    f.write(b"not a container")
    f.flush()
    bad = subprocess.run([tool, f.name], capture_output=True, text=True)
    assert bad.returncode == 2, (bad.returncode, bad.stdout, bad.stderr)
print("ok")
