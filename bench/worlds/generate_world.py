#!/usr/bin/env python3
"""Writes a large VRML97 world for load-time benchmarks.

The world is a landscape of districts, each a Transform holding blocks, each a
Transform holding pieces: a Transform around a Shape whose IndexedFaceSet is a
rolling height field with per-vertex coordinates, colours, normals and texture
coordinates. Every piece has its own clock driving position, orientation and
colour interpolators, and every fourth piece also morphs its coordinates
through a CoordinateInterpolator; all of it is wired with ROUTEs that follow
each district. Pieces are added until the file reaches the requested size.

The output depends only on the arguments (a fixed seed), so timings taken on
different machines or days read the same bytes.

    python3 bench/worlds/generate_world.py --size-mb 20 out.wrl
"""

import argparse
import math
import random
import sys

BLOCKS_PER_DISTRICT = 4
PIECES_PER_BLOCK = 4
MORPH_EVERY = 4  # every n-th piece carries a CoordinateInterpolator


def fmt(value):
    """Three decimals, without a negative zero."""
    text = f"{value:.3f}"
    return "0.000" if text == "-0.000" else text


def vec(values):
    return " ".join(fmt(v) for v in values)


def write_list(out, items, per_line, indent):
    """Writes '[ a, b, ... ]' with per_line items to a line."""
    out.append("[\n")
    for start in range(0, len(items), per_line):
        out.append(indent + ", ".join(items[start:start + per_line]) + ",\n")
    out.append(indent[:-2] + "]\n")


class HeightField:
    """A grid of n x n vertices over a size x size square, heights from a few waves."""

    def __init__(self, rng, n, size):
        self.n = n
        self.size = size
        self.waves = [(rng.uniform(0.2, 1.2), rng.uniform(0.3, 2.0), rng.uniform(0.3, 2.0),
                       rng.uniform(0, 2 * math.pi)) for _ in range(3)]

    def height(self, x, z, phase=0.0):
        return sum(a * math.sin(kx * x + kz * z + p + phase) for a, kx, kz, p in self.waves)

    def slope(self, x, z):
        dx = sum(a * kx * math.cos(kx * x + kz * z + p) for a, kx, kz, p in self.waves)
        dz = sum(a * kz * math.cos(kx * x + kz * z + p) for a, kx, kz, p in self.waves)
        return dx, dz

    def grid(self):
        step = self.size / (self.n - 1)
        half = self.size / 2
        for j in range(self.n):
            for i in range(self.n):
                yield i, j, -half + i * step, -half + j * step

    def points(self, phase=0.0):
        return [vec((x, self.height(x, z, phase), z)) for _, _, x, z in self.grid()]

    def normals(self):
        result = []
        for _, _, x, z in self.grid():
            dx, dz = self.slope(x, z)
            length = math.sqrt(dx * dx + 1 + dz * dz)
            result.append(vec((-dx / length, 1 / length, -dz / length)))
        return result

    def colours(self):
        result = []
        for _, _, x, z in self.grid():
            h = self.height(x, z)
            t = max(0.0, min(1.0, 0.5 + h / 4))
            result.append(vec((0.2 + 0.6 * t, 0.5 + 0.3 * t, 0.2 + 0.1 * (1 - t))))
        return result

    def tex_coords(self):
        last = self.n - 1
        return [vec((i / last, j / last)) for i, j, _, _ in self.grid()]

    def quads(self):
        n = self.n
        return [f"{j * n + i} {(j + 1) * n + i} {(j + 1) * n + i + 1} {j * n + i + 1} -1"
                for j in range(n - 1) for i in range(n - 1)]


def piece(out, routes, rng, name, index):
    """One animated height-field piece inside its own Transform."""
    n = rng.randint(20, 40)
    field = HeightField(rng, n, rng.uniform(4, 8))
    home = (rng.uniform(-10, 10), rng.uniform(0, 2), rng.uniform(-10, 10))
    axis = (rng.uniform(-0.2, 0.2), 1, rng.uniform(-0.2, 0.2))
    ind = "          "

    out.append(f"      DEF {name}_T Transform {{\n")
    out.append(f"        translation {vec(home)}\n")
    out.append(f"        rotation {vec(axis)} {fmt(rng.uniform(0, 6.283))}\n")
    out.append(f"        scale {vec([rng.uniform(0.5, 1.5)] * 3)}\n")
    out.append("        children [\n")
    out.append("          Shape {\n")
    out.append("            appearance Appearance {\n")
    out.append(f"              material DEF {name}_M Material {{ diffuseColor {vec(rng.random() for _ in range(3))}"
               f" shininess {fmt(rng.random())} }}\n")
    out.append("            }\n")
    out.append("            geometry IndexedFaceSet {\n")
    out.append(f"              coord DEF {name}_C Coordinate {{ point ")
    write_list(out, field.points(), 4, ind + "      ")
    out.append("              }\n")
    out.append("              color Color { color ")
    write_list(out, field.colours(), 6, ind + "      ")
    out.append("              }\n")
    out.append("              normal Normal { vector ")
    write_list(out, field.normals(), 4, ind + "      ")
    out.append("              }\n")
    out.append("              texCoord TextureCoordinate { point ")
    write_list(out, field.tex_coords(), 8, ind + "      ")
    out.append("              }\n")
    out.append("              coordIndex ")
    write_list(out, field.quads(), 6, ind + "    ")
    out.append("              colorPerVertex TRUE normalPerVertex TRUE convex TRUE solid FALSE creaseAngle 1\n")
    out.append("            }\n")
    out.append("          }\n")

    out.append(f"          DEF {name}_Clock TimeSensor {{ cycleInterval {fmt(rng.uniform(2, 12))} loop TRUE }}\n")
    keys = "[ 0, 0.25, 0.5, 0.75, 1 ]"
    path = [home] + [(home[0] + rng.uniform(-1, 1), home[1] + rng.uniform(0, 1), home[2] + rng.uniform(-1, 1))
                     for _ in range(3)] + [home]
    out.append(f"          DEF {name}_P PositionInterpolator {{ key {keys} keyValue [ "
               + ", ".join(vec(p) for p in path) + " ] }\n")
    out.append(f"          DEF {name}_O OrientationInterpolator {{ key {keys} keyValue [ "
               + ", ".join(f"{vec(axis)} {fmt(a)}" for a in (0, 1.571, 3.142, 4.712, 6.283)) + " ] }\n")
    out.append(f"          DEF {name}_K ColorInterpolator {{ key [ 0, 0.5, 1 ] keyValue [ "
               + ", ".join(vec(rng.random() for _ in range(3)) for _ in range(3)) + " ] }\n")
    routes += [
        f"ROUTE {name}_Clock.fraction_changed TO {name}_P.set_fraction",
        f"ROUTE {name}_P.value_changed TO {name}_T.set_translation",
        f"ROUTE {name}_Clock.fraction_changed TO {name}_O.set_fraction",
        f"ROUTE {name}_O.value_changed TO {name}_T.set_rotation",
        f"ROUTE {name}_Clock.fraction_changed TO {name}_K.set_fraction",
        f"ROUTE {name}_K.value_changed TO {name}_M.set_diffuseColor",
    ]
    if index % MORPH_EVERY == 0:
        out.append(f"          DEF {name}_D CoordinateInterpolator {{\n")
        out.append("            key [ 0, 0.5, 1 ]\n")
        out.append("            keyValue ")
        frames = field.points() + field.points(phase=math.pi / 2) + field.points()
        write_list(out, frames, 4, ind + "    ")
        out.append("          }\n")
        routes += [
            f"ROUTE {name}_Clock.fraction_changed TO {name}_D.set_fraction",
            f"ROUTE {name}_D.value_changed TO {name}_C.set_point",
        ]
    out.append("        ]\n")
    out.append("      }\n")


def generate(stream, target_bytes, seed):
    rng = random.Random(seed)
    written = 0

    def emit(parts):
        nonlocal written
        text = "".join(parts)
        stream.write(text)
        written += len(text.encode("utf-8"))

    emit([
        "#VRML V2.0 utf8\n",
        f"# Generated by generate_world.py (seed {seed}, target {target_bytes} bytes).\n\n",
        'WorldInfo { title "Load benchmark world" info [ "nested Transforms, large IndexedFaceSets, interpolators" ] }\n',
        'NavigationInfo { type [ "EXAMINE", "ANY" ] headlight TRUE }\n',
        'Viewpoint { position 0 40 120 orientation 1 0 0 -0.3 description "Overview" }\n',
        "DirectionalLight { direction -0.3 -1 -0.5 }\n\n",
    ])
    pieces = 0
    district = 0
    while written < target_bytes:
        routes = []
        parts = [f"DEF D{district} Transform {{\n",
                 f"  translation {fmt((district % 8) * 40 - 140)} 0 {fmt((district // 8) * -40)}\n",
                 "  children [\n"]
        for block in range(BLOCKS_PER_DISTRICT):
            parts.append(f"    DEF D{district}_B{block} Transform {{\n")
            parts.append(f"      translation {fmt((block % 2) * 20 - 10)} 0 {fmt((block // 2) * 20 - 10)}\n")
            parts.append("      children [\n")
            for index in range(PIECES_PER_BLOCK):
                piece(parts, routes, rng, f"D{district}_B{block}_P{index}", pieces)
                pieces += 1
                # Flush per piece so memory stays small whatever the size asked for.
                emit(parts)
                parts = []
                if written >= target_bytes:
                    break
            parts.append("      ]\n    }\n")
            if written >= target_bytes:
                break
        parts.append("  ]\n}\n")
        parts.extend(r + "\n" for r in routes)
        parts.append("\n")
        emit(parts)
        district += 1
    return written, pieces


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("output", help="the .wrl file to write ('-' for standard output)")
    parser.add_argument("--size-mb", type=float, default=20.0,
                        help="approximate size in megabytes (10^6 bytes; default 20)")
    parser.add_argument("--seed", type=int, default=1997, help="random seed (default 1997)")
    args = parser.parse_args()
    if args.size_mb <= 0:
        parser.error("--size-mb must be positive")
    target = int(args.size_mb * 1_000_000)
    if args.output == "-":
        written, pieces = generate(sys.stdout, target, args.seed)
    else:
        with open(args.output, "w", encoding="utf-8", newline="\n") as stream:
            written, pieces = generate(stream, target, args.seed)
    print(f"generate_world: {written} bytes, {pieces} pieces", file=sys.stderr)


if __name__ == "__main__":
    main()
