"""Blender (Cycles, CPU) scene for the three-dimensional parts of the faceplate.

Run through tools/artwork/build.sh, or by hand:
    blender -b -t 1 --factory-startup -P tools/artwork/render_parts.py -- OUT_DIR PART [SAMPLES]
PART is one of: caps, knurl, light, lever, panel. Every render uses a fixed seed, so a rerun on
the same machine gives the same pixels.

Units: one Blender unit is one artwork pixel (two pixels per faceplate unit). Cameras are
orthographic and look straight down on the panel, as a flatbed photograph would.
"""

import math
import os
import sys

import bpy
from mathutils import Vector

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import geometry as G  # noqa: E402

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
OUT = argv[0] if argv else "/tmp/corvane-parts"
PART = argv[1] if len(argv) > 1 else "caps"
SAMPLES = int(argv[2]) if len(argv) > 2 else 128
os.makedirs(OUT, exist_ok=True)


def reset_scene(width, height, transparent=True):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    s = bpy.context.scene
    s.render.engine = "CYCLES"
    s.cycles.device = "CPU"
    s.cycles.samples = SAMPLES
    s.cycles.seed = 7
    s.cycles.use_denoising = False
    s.cycles.use_adaptive_sampling = False
    s.cycles.max_bounces = 6
    s.render.threads_mode = "FIXED"
    s.render.threads = 1
    s.render.resolution_x = width
    s.render.resolution_y = height
    s.render.resolution_percentage = 100
    s.render.film_transparent = transparent
    s.render.image_settings.file_format = "PNG"
    s.render.image_settings.color_mode = "RGBA"
    s.render.image_settings.color_depth = "16"
    s.view_settings.view_transform = "Standard"
    s.view_settings.look = "None"
    s.cycles.filter_width = 1.2
    world = bpy.data.worlds.new("world")
    s.world = world
    world.use_nodes = True
    return s


def set_world(strength, colour=(1, 1, 1), horizon=None):
    """A uniform world, or with `horizon` a studio gradient from that colour at and below the
    horizon to `colour` overhead, which chrome needs to read as chrome."""
    nodes, links = bpy.context.scene.world.node_tree.nodes, bpy.context.scene.world.node_tree.links
    bg = nodes["Background"]
    bg.inputs[1].default_value = strength
    if horizon is None:
        bg.inputs[0].default_value = (*colour, 1)
        return
    coords = nodes.new("ShaderNodeTexCoord")
    split = nodes.new("ShaderNodeSeparateXYZ")
    ramp = nodes.new("ShaderNodeValToRGB")
    ramp.color_ramp.elements[0].position = 0.0
    ramp.color_ramp.elements[0].color = (*horizon, 1)
    ramp.color_ramp.elements[1].position = 0.9
    ramp.color_ramp.elements[1].color = (*colour, 1)
    links.new(coords.outputs["Generated"], split.inputs[0])
    links.new(split.outputs["Z"], ramp.inputs["Fac"])
    links.new(ramp.outputs["Color"], bg.inputs[0])


def ortho_camera(width_px, height_px, centre=(0, 0), height=2000.0):
    cam = bpy.data.cameras.new("cam")
    cam.type = "ORTHO"
    cam.ortho_scale = max(width_px, height_px)
    cam.clip_end = 10000
    obj = bpy.data.objects.new("cam", cam)
    obj.location = (centre[0], centre[1], height)
    bpy.context.scene.collection.objects.link(obj)
    bpy.context.scene.camera = obj
    return obj


def material(name, colour, roughness, metallic=0.0, coat=0.0, anisotropic=0.0, bump=None):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    p = m.node_tree.nodes["Principled BSDF"]
    p.inputs["Base Color"].default_value = (*colour, 1)
    p.inputs["Roughness"].default_value = roughness
    p.inputs["Metallic"].default_value = metallic
    p.inputs["Clearcoat"].default_value = coat
    p.inputs["Anisotropic"].default_value = anisotropic
    if bump is not None:
        nodes, links = m.node_tree.nodes, m.node_tree.links
        tex = nodes.new("ShaderNodeTexNoise")
        tex.inputs["Scale"].default_value = bump[0]
        tex.inputs["Detail"].default_value = 8
        b = nodes.new("ShaderNodeBump")
        b.inputs["Strength"].default_value = bump[1]
        b.inputs["Distance"].default_value = bump[2]
        links.new(tex.outputs["Fac"], b.inputs["Height"])
        links.new(b.outputs["Normal"], p.inputs["Normal"])
    return m


def add_area_light(location, size, energy, target=(0, 0, 0)):
    light = bpy.data.lights.new("area", "AREA")
    light.shape = "DISK"
    light.size = size
    light.energy = energy
    obj = bpy.data.objects.new("area", light)
    obj.location = location
    direction = Vector(target) - Vector(location)
    obj.rotation_euler = direction.to_track_quat("-Z", "Y").to_euler()
    bpy.context.scene.collection.objects.link(obj)
    return obj


def ring_light(radius, height, thickness, strength):
    """A torus of light around the axis: lights a cap the same at every angle it is turned to."""
    bpy.ops.mesh.primitive_torus_add(major_radius=radius, minor_radius=thickness, location=(0, 0, height),
                                     major_segments=96, minor_segments=12)
    obj = bpy.context.active_object
    m = bpy.data.materials.new("ring")
    m.use_nodes = True
    nodes = m.node_tree.nodes
    nodes.remove(nodes["Principled BSDF"])
    emit = nodes.new("ShaderNodeEmission")
    emit.inputs["Strength"].default_value = strength
    m.node_tree.links.new(emit.outputs["Emission"], nodes["Material Output"].inputs["Surface"])
    obj.data.materials.append(m)
    obj.visible_camera = False
    return obj


def lathe(name, profile, segments=128, mat=None):
    """A solid of revolution around z from (radius, height) points, bottom to top."""
    verts, faces = [], []
    n = len(profile)
    for i in range(segments):
        a = 2 * math.pi * i / segments
        for r, z in profile:
            verts.append((r * math.cos(a), r * math.sin(a), z))
    for i in range(segments):
        j = (i + 1) % segments
        for k in range(n - 1):
            faces.append((i * n + k, j * n + k, j * n + k + 1, i * n + k + 1))
    top = len(verts)
    verts.append((0, 0, profile[-1][1]))
    for i in range(segments):
        j = (i + 1) % segments
        faces.append((i * n + n - 1, j * n + n - 1, top))
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(verts, [], faces)
    for poly in mesh.polygons:
        poly.use_smooth = True
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    if mat:
        obj.data.materials.append(mat)
    return obj


def box(name, size, location, mat, bevel=0.0, smooth=True):
    bpy.ops.mesh.primitive_cube_add(size=1, location=location)
    obj = bpy.context.active_object
    obj.name = name
    obj.scale = size
    bpy.ops.object.transform_apply(scale=True)
    if bevel > 0:
        mod = obj.modifiers.new("bevel", "BEVEL")
        mod.width = bevel
        mod.segments = 4
    obj.data.materials.append(mat)
    for poly in obj.data.polygons:
        poly.use_smooth = smooth
    return obj


def slab(name, size, location, angle_deg, mat):
    """A plain box built from its own vertices, turned about z around its centre."""
    sx, sy, sz = (v / 2 for v in size)
    verts = [(x, y, z) for x in (-sx, sx) for y in (-sy, sy) for z in (-sz, sz)]
    faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(verts, [], faces)
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    obj.location = location
    obj.rotation_euler = (0, 0, math.radians(angle_deg))
    obj.data.materials.append(mat)
    return obj


def render(path):
    bpy.context.scene.render.filepath = path
    bpy.ops.render.render(write_still=True)


# --- knob caps: a skirted pointer knob, radius 88 px at the skirt and 74 px at the top -------

CAP_COLOURS = {
    "red": ((0.42, 0.035, 0.03), 260),
    "dark": ((0.018, 0.018, 0.02), 258),
    "blue": ((0.03, 0.09, 0.30), 258),
}


def cap_profile():
    # (radius, height) from the panel up: skirt with a rounded rim, a step, the top cylinder,
    # a softly rounded top edge and a very shallow dome.
    pts = [(88.0, 0.0), (88.0, 8.0), (87.0, 11.0), (84.5, 13.0), (78.0, 14.5), (76.0, 16.0),
           (75.0, 40.0), (74.5, 48.0), (73.5, 51.0), (71.5, 53.0), (68.0, 54.0)]
    pts += [(r, 54.0 + 2.5 * (1 - (r / 68.0) ** 2)) for r in range(64, -1, -8)]
    return pts


def render_caps():
    for colour, (rgb, size) in CAP_COLOURS.items():
        reset_scene(size, size)
        set_world(0.04, (1.0, 0.97, 0.92))
        body = material("body", rgb, 0.34, coat=0.5)
        lathe("cap", cap_profile(), mat=body)
        # The pointer: a light line inlaid in the top face, from near the centre to the rim,
        # continued down the skirt.
        white = material("pointer", (0.85, 0.83, 0.78), 0.4)
        box("pointer_top", (5.0, 50.0, 2.0), (0, 44.0, 55.6), white)
        box("pointer_skirt", (5.0, 12.0, 2.0), (0, 82.0, 14.2), white)
        # A ring light around the axis, so a cap turned to any angle looks right; the
        # directional highlight is the separate light image.
        ring_light(500, 500, 120, 1.3)
        ortho_camera(size, size)
        render(os.path.join(OUT, f"cap_{colour}.png"))


def render_knurl():
    size = 174
    reset_scene(size, size)
    set_world(0.4)
    metal = material("alu", (0.80, 0.80, 0.82), 0.28, metallic=1.0)
    segments = 96
    prof = []
    # A knurled ring: the radius alternates around the circumference.
    verts, faces = [], []
    heights = [0.0, 6.0, 34.0, 40.0]
    for i in range(segments * 2):
        a = 2 * math.pi * i / (segments * 2)
        ridge = 80.0 if i % 2 == 0 else 77.0
        for z in heights:
            r = ridge if 4.0 < z < 36.0 else 76.0
            verts.append((r * math.cos(a), r * math.sin(a), z))
    n = len(heights)
    m = segments * 2
    for i in range(m):
        j = (i + 1) % m
        for k in range(n - 1):
            faces.append((i * n + k, j * n + k, j * n + k + 1, i * n + k + 1))
    mesh = bpy.data.meshes.new("knurl")
    mesh.from_pydata(verts, [], faces)
    obj = bpy.data.objects.new("knurl", mesh)
    bpy.context.scene.collection.objects.link(obj)
    obj.data.materials.append(metal)
    brushed = material("top", (0.72, 0.72, 0.75), 0.22, metallic=1.0, anisotropic=0.6)
    lathe("top", [(76.5, 39.0), (75.0, 41.5), (72.0, 42.5), (0.0, 42.8)], mat=brushed)
    white = material("pointer", (0.05, 0.05, 0.05), 0.5)
    box("pointer", (4.0, 40.0, 1.0), (0, 48.0, 42.9), white)
    add_area_light((-600, 700, 1400), 900, 2.4e6)
    add_area_light((500, -300, 900), 1200, 0.8e6)
    ortho_camera(size, size)
    render(os.path.join(OUT, "cap_knurl.png"))


def render_light():
    """The highlight of a glossy cap top: a black mirror-like disc under the key light, over a
    black world, so that only the reflection remains; the composer turns it into alpha."""
    size = 150
    reset_scene(size, size, transparent=False)
    set_world(0.0)
    gloss = material("gloss", (0.0, 0.0, 0.0), 0.3, coat=0.6)
    # A gently domed top (sphere of radius 130 px), so the key light upper left and the fill
    # lower right reflect into the camera part-way out from the centre.
    dome = [(74.0, 0.0)] + [(r, 30.0 + math.sqrt(130.0 ** 2 - r ** 2) - 130.0) for r in range(74, -1, -2)]
    lathe("top", dome, mat=gloss)
    add_area_light((-900, 900, 1300), 900, 6.0e6)
    add_area_light((800, -800, 1400), 600, 0.8e6)
    ortho_camera(size, size)
    render(os.path.join(OUT, "cap_light.png"))


# --- the POWER lever: a chrome bat handle on a threaded bushing and hex nut ------------------

def render_lever(frames=25):
    size = 240
    reset_scene(size, size)
    set_world(0.9, (1.0, 0.98, 0.95), horizon=(0.02, 0.02, 0.025))
    chrome = material("chrome", (0.92, 0.92, 0.93), 0.08, metallic=1.0)
    nickel = material("nickel", (0.7, 0.7, 0.72), 0.25, metallic=1.0)
    # Hex nut and bushing around the pivot.
    nut = lathe("nut", [(30.0, 0.0), (30.0, 9.0), (28.0, 11.0), (0.0, 11.0)], segments=6, mat=nickel)
    nut.rotation_euler = (0, 0, math.radians(30))
    for poly in nut.data.polygons:
        poly.use_smooth = False
    lathe("bushing", [(19.0, 10.0), (19.0, 24.0), (17.5, 26.0), (0.0, 26.0)], mat=nickel)
    # The bat handle: a tapered rod ending in a rounded bulb, pivoting at the bushing.
    handle = lathe("handle", [(0.0, 0.0), (7.0, 0.0), (7.0, 4.0), (6.2, 30.0), (6.8, 60.0), (9.5, 76.0),
                              (10.5, 84.0), (9.0, 92.0), (5.0, 96.0), (0.0, 97.0)], segments=64, mat=chrome)
    pivot = bpy.data.objects.new("pivot", None)
    bpy.context.scene.collection.objects.link(pivot)
    pivot.location = (0, 0, 20.0)
    handle.parent = pivot
    handle.location = (0, 0, 0)
    add_area_light((-500, 600, 1200), 600, 1.6e6)
    add_area_light((600, -200, 700), 900, 0.5e6)
    ortho_camera(size, size)
    travel = 52.0  # degrees from the panel normal at either end
    for i in range(frames):
        t = i / (frames - 1)
        # Frame 0 points up the panel (towards +y in the image), the last frame down.
        pivot.rotation_euler = (math.radians(-travel + 2 * travel * t), 0, 0)
        render(os.path.join(OUT, f"lever_{i:02d}.png"))


# --- the panel relief: powder-coated steel, screws, nameplate, lever escutcheon --------------

def render_panel(width, height):
    """Rendered at width x height for the 1600 x 720 unit panel; geometry is in units, the
    camera frames the panel exactly."""
    reset_scene(width, height, transparent=False)
    set_world(0.12, (0.95, 0.93, 0.9))
    powder = material("powder", (0.016, 0.015, 0.016), 0.58)  # its grain is added when composing
    # Flat shaded: smoothed normals across the bevelled n-gon top would streak its shading.
    box("panel", (1600, 720, 10), (800, -360, -5), powder, bevel=3.0, smooth=False)
    plate = material("plate", (0.50, 0.49, 0.47), 0.38, metallic=1.0)
    nx, ny, nw, nh = G.NAMEPLATE
    box("nameplate", (nw, nh, 3), (nx + nw / 2, -(ny + nh / 2), 1.5), plate, bevel=1.5, smooth=False)
    esc = material("escutcheon", (0.62, 0.62, 0.64), 0.22, metallic=1.0)
    ex, ey, ew, eh = G.ESCUTCHEON
    box("escutcheon", (ew, eh, 1.5), (ex + ew / 2, -(ey + eh / 2), 0.75), esc, bevel=0.8, smooth=False)
    steel = material("screw", (0.55, 0.55, 0.57), 0.3, metallic=1.0)
    dark = material("slot", (0.02, 0.02, 0.02), 0.8)
    for (x, y) in G.SCREWS:
        r = G.SCREW_RADIUS
        head = lathe("screw", [(r, 0.0), (r, 1.5), (r - 1, 3.5), (r - 4, 5.0), (0.0, 5.5)], mat=steel)
        head.location = (x, -y, 0)
        for ang in (0, 90):
            slab("cross", (12.0, 2.6, 2.0), (x, -y, 4.6), ang + 20 + 37 * (x + y) / 100, dark)
    # Rivets at the nameplate's corners.
    for (x, y) in [(nx + 12, ny + 12), (nx + nw - 12, ny + 12), (nx + 12, ny + nh - 12), (nx + nw - 12, ny + nh - 12)]:
        rivet = lathe("rivet", [(4.5, 3.0), (4.2, 4.2), (3.0, 5.0), (0.0, 5.4)], mat=steel)
        rivet.location = (x, -y, 0)
    add_area_light((300, 400, 2500), 1800, 3.2e7, target=(800, -360, 0))
    add_area_light((1600, -900, 1200), 1500, 0.6e7, target=(800, -360, 0))
    cam = ortho_camera(1600, 720, centre=(800, -360))
    cam.data.ortho_scale = 1600
    render(os.path.join(OUT, "panel.png"))


if PART == "caps":
    render_caps()
elif PART == "knurl":
    render_knurl()
elif PART == "light":
    render_light()
elif PART == "lever":
    render_lever()
elif PART == "panel":
    w = int(argv[3]) if len(argv) > 3 else 1600
    render_panel(w, w * 720 // 1600)
