#!/usr/bin/python3
"""Trains the small paint segmenter on generated scenes and writes it as ONNX.

Two sources of training photos, both with the truth of every paint pixel:
  - the generator's own scenes (crosswalk_paint_scenes, seeds from 1000 up), seen from the car,
    turned, cropped and put in perspective so that they also look like views from the pavement;
  - flat crossings drawn here in perspective as a pedestrian sees them from the kerb: bars lying
    across the view and narrowing with distance, on a textured road, with lane lines, stop lines,
    shadows, occluders and worn paint.
Every photo then goes through exposure, colour casts (sodium light at night, yellow paint), blur,
noise and JPEG quality. Training runs on the CPU (Debian's python3-torch) in a fixed time.

usage: train.py SCENES_DIR OUT.onnx [--minutes M] [--threads T] [--loaders L] [--seed S]
              [--init WEIGHTS.pt] [--lr LR] [--preview OUT.png]
(tools/segmenter/train.sh makes the scenes and runs it.)
"""

import argparse
import glob
import math
import os
import time

import cv2
import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

PATCH = 256


# ------------------------------------------------------------------------------------------------
# Photos with their paint truth.

def load_scenes(folder):
    out = []
    for jpg in sorted(glob.glob(os.path.join(folder, "*.jpg"))):
        img = cv2.imread(jpg, cv2.IMREAD_COLOR)
        mask = cv2.imread(jpg[:-4] + ".png", cv2.IMREAD_GRAYSCALE)
        if img is not None and mask is not None:
            out.append((img, mask))
    return out


def smooth_noise(rng, h, w, scale):
    small = rng.standard_normal((max(2, h // scale), max(2, w // scale))).astype(np.float32)
    return cv2.resize(small, (w, h), interpolation=cv2.INTER_CUBIC)


def road_texture(rng, h, w):
    base = rng.uniform(35, 150)
    tex = base + rng.uniform(3, 15) * smooth_noise(rng, h, w, 2) + \
        rng.uniform(3, 20) * smooth_noise(rng, h, w, 16) + rng.uniform(0, 25) * smooth_noise(rng, h, w, 64)
    tint = np.array([rng.uniform(0.92, 1.08), 1.0, rng.uniform(0.92, 1.08)], np.float32)
    return np.clip(tex[..., None] * tint[None, None, :], 0, 255)


def pavement_scene(rng):
    """A crossing drawn on a plane seen from the kerb: the truth is the visible paint of its bars."""
    S = PATCH
    img = road_texture(rng, S, S)
    bars = int(rng.integers(3, 13))
    bar = rng.uniform(0.4, 0.6)
    gap = bar * rng.uniform(0.8, 1.3)
    length = rng.uniform(2.5, 4.5)  # along the bars (across the view)
    period = bar + gap
    # Plane: u along the crossing (away from the viewer), v along the bars. Pixels per metre in
    # the plane raster.
    ppm = 80.0
    first = rng.uniform(-1.5 * period, 0.5)  # the near bar may be cut by the photo's bottom
    total_u = first + bars * period + rng.uniform(0.5, 3.0)
    pu, pv = int(total_u * ppm) + 1, int((length + 4.0) * ppm) + 1
    plane_mask = np.zeros((pu, pv), np.float32)
    v0 = 2.0 * ppm
    for i in range(bars):
        a = int((first + i * period) * ppm)
        b = int((first + i * period + bar) * ppm)
        plane_mask[max(0, a):max(0, b), int(v0):int(v0 + length * ppm)] = 1.0
    # Wear: paint gone where a smooth noise is low.
    wear = rng.uniform(0.0, 0.55)
    if wear > 0.02:
        nz = smooth_noise(rng, pu, pv, int(rng.integers(6, 30))) + 0.4 * smooth_noise(rng, pu, pv, 3)
        thr = np.quantile(nz, wear)
        plane_mask *= (nz > thr).astype(np.float32)
    blue = rng.random() < 0.12
    # Homography: the plane's rectangle onto a trapezoid, near edge at the bottom, wide; far edge
    # higher and narrower; then a roll.
    near_w = rng.uniform(1.0, 2.5) * S
    far_w = near_w * rng.uniform(0.2, 0.8)
    near_y = rng.uniform(0.95, 1.5) * S
    far_y = rng.uniform(-0.3, 0.45) * S
    cx = S / 2 + rng.uniform(-0.4, 0.4) * S
    skew = rng.uniform(-0.5, 0.5) * S
    dst = np.float32([[cx - near_w / 2, near_y], [cx + near_w / 2, near_y],
                      [cx + skew + far_w / 2, far_y], [cx + skew - far_w / 2, far_y]])
    src = np.float32([[0, 0], [pv, 0], [pv, pu], [0, pu]])  # (x=v, y=u) of the plane raster
    H = cv2.getPerspectiveTransform(src, dst)
    ang = rng.uniform(-25, 25)
    R = cv2.getRotationMatrix2D((S / 2, S / 2), ang, 1.0)
    R = np.vstack([R, [0, 0, 1]])
    H = R @ H
    cover = cv2.warpPerspective(plane_mask, H, (S, S), flags=cv2.INTER_LINEAR)
    band = np.zeros((pu, pv), np.float32)
    band[:, int(v0):int(v0 + length * ppm)] = 1.0
    band_img = cv2.warpPerspective(band, H, (S, S))
    if blue:
        colour = np.array([rng.uniform(120, 200), rng.uniform(60, 110), rng.uniform(10, 50)], np.float32)
        img = img * (1 - band_img[..., None]) + colour[None, None] * band_img[..., None]
    paint_level = rng.uniform(150, 255)
    paint = np.array([paint_level, paint_level, paint_level], np.float32)
    if rng.random() < 0.15:  # yellow paint
        paint = np.array([paint_level * 0.3, paint_level * 0.85, paint_level], np.float32)
    paint_tex = paint[None, None] * (1 + 0.08 * smooth_noise(rng, S, S, 2))[..., None]
    # Ghost of old paint (not counted as paint) and faint remains.
    ghost = rng.uniform(0.0, 0.25)
    img = img * (1 - cover[..., None]) + paint_tex * cover[..., None]
    img = img + ghost * 60 * (band_img - cover)[..., None] * (rng.random() < 0.3)
    mask = (cover >= 0.5).astype(np.uint8) * 255
    # Things that look like paint and are not bars: a lane line along the view, a stop line, a
    # kerb edge.
    for _ in range(int(rng.integers(0, 3))):
        thick = int(rng.integers(2, 8))
        p0 = (int(rng.integers(0, S)), int(rng.integers(0, S)))
        ang2 = rng.uniform(0, math.pi)
        d = (int(math.cos(ang2) * 400), int(math.sin(ang2) * 400))
        col = tuple(float(c) for c in (paint * rng.uniform(0.7, 1.0)))
        tmp = img.copy()
        cv2.line(tmp, (p0[0] - d[0], p0[1] - d[1]), (p0[0] + d[0], p0[1] + d[1]), col, thick)
        line = np.abs(tmp - img).sum(axis=2) > 1
        img = tmp
        mask[line] = 0
    if rng.random() < 0.5:  # pavement: paving tiles at the bottom or a side
        tiles = road_texture(rng, S, S) * rng.uniform(0.9, 1.6)
        step = int(rng.integers(8, 30))
        yy, xx = np.mgrid[0:S, 0:S]
        joints = ((yy % step) < 2) | ((xx % step) < 2)
        tiles[joints] *= 0.6
        edge = rng.uniform(0.75, 1.0) * S
        tilt = rng.uniform(-0.3, 0.3)
        region = yy > edge + tilt * (xx - S / 2)
        img[region] = np.clip(tiles[region], 0, 255)
        mask[region] = 0
    return np.clip(img, 0, 255).astype(np.uint8), mask


def scene_view(rng, scenes):
    """A generated scene put in a random perspective: cropped around its crossing or whole, and
    often turned a quarter so that its bars lie across the view."""
    img, mask = scenes[int(rng.integers(0, len(scenes)))]
    h, w = mask.shape
    ys, xs = np.nonzero(mask)
    if len(xs) > 20 and rng.random() < 0.7:
        x0, x1, y0, y1 = xs.min(), xs.max(), ys.min(), ys.max()
        grow = rng.uniform(1.1, 2.2)
        cxm, cym = (x0 + x1) / 2, (y0 + y1) / 2
        half = max(x1 - x0, (y1 - y0) * 2.5) * grow / 2
        half = max(half, 24)
        quad = np.float32([[cxm - half, cym - half * 0.6], [cxm + half, cym - half * 0.6],
                           [cxm + half, cym + half * 0.6], [cxm - half, cym + half * 0.6]])
    else:
        quad = np.float32([[0, 0], [w, 0], [w, h], [0, h]])
    size = np.float32([quad[1, 0] - quad[0, 0], quad[2, 1] - quad[1, 1]])
    quad = quad + rng.uniform(-0.12, 0.12, (4, 2)).astype(np.float32) * size
    S = PATCH
    dst = np.float32([[0, 0], [S, 0], [S, S], [0, S]])
    if rng.random() < 0.55:  # a quarter turn: bars across the view
        dst = np.roll(dst, int(rng.choice([1, 3])), axis=0)
    H = cv2.getPerspectiveTransform(quad, dst)
    # Narrow the far side (top) as a pedestrian's view does.
    if rng.random() < 0.6:
        k = rng.uniform(0.0, 0.5)
        top = np.float32([[0, 0], [S, 0], [S, S], [0, S]])
        bent = np.float32([[S * k / 2, 0], [S * (1 - k / 2), 0], [S, S], [0, S]])
        H = cv2.getPerspectiveTransform(top, bent) @ H
    im = cv2.warpPerspective(img, H, (S, S), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REFLECT)
    mk = cv2.warpPerspective(mask, H, (S, S), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REFLECT)
    return im, ((mk >= 128).astype(np.uint8) * 255)


def photometric(rng, img, mask):
    x = img.astype(np.float32)
    if rng.random() < 0.3:  # night: sodium or cold light, dark and noisy
        cast = np.array([rng.uniform(0.2, 0.7), rng.uniform(0.6, 0.9), 1.0], np.float32) \
            if rng.random() < 0.7 else np.array([1.0, rng.uniform(0.8, 1.0), rng.uniform(0.7, 0.9)], np.float32)
        x = x * cast[None, None] * rng.uniform(0.35, 0.9)
    else:
        x = x * np.array([rng.uniform(0.85, 1.15) for _ in range(3)], np.float32)[None, None]
    # Exposure and contrast, a light gradient and a cast shadow.
    x = (x - 128) * rng.uniform(0.6, 1.3) + 128 + rng.uniform(-40, 40)
    S = x.shape[0]
    yy, xx = np.mgrid[0:S, 0:S].astype(np.float32) / S
    x = x * (1 + rng.uniform(-0.35, 0.35) * (yy - 0.5) + rng.uniform(-0.35, 0.35) * (xx - 0.5))[..., None]
    if rng.random() < 0.4:
        pts = rng.integers(-S // 2, S + S // 2, (int(rng.integers(3, 7)), 2)).astype(np.int32)
        sh = np.zeros((S, S), np.float32)
        cv2.fillPoly(sh, [cv2.convexHull(pts)], 1.0)
        sh = cv2.GaussianBlur(sh, (0, 0), rng.uniform(0.5, 4))
        x = x * (1 - rng.uniform(0.3, 0.7) * sh)[..., None]
    if rng.random() < 0.3:  # an occluder: a leg, a car, a bag
        pts = rng.integers(0, S, (int(rng.integers(3, 6)), 2)).astype(np.int32)
        occ = np.zeros((S, S), np.uint8)
        cv2.fillPoly(occ, [cv2.convexHull(pts)], 1)
        if occ.sum() < 0.25 * S * S:
            x[occ > 0] = np.array([rng.uniform(0, 255) for _ in range(3)], np.float32)
            mask = mask.copy()
            mask[occ > 0] = 0
    s = rng.uniform(0.0, 1.6)
    if s > 0.3:
        x = cv2.GaussianBlur(x, (0, 0), s)
    x = x + rng.standard_normal(x.shape).astype(np.float32) * rng.uniform(0, 12)
    x = np.clip(x, 0, 255).astype(np.uint8)
    q = int(rng.integers(25, 96))
    ok, enc = cv2.imencode(".jpg", x, [cv2.IMWRITE_JPEG_QUALITY, q])
    x = cv2.imdecode(enc, cv2.IMREAD_COLOR)
    if rng.random() < 0.5:
        x = x[:, ::-1].copy()
        mask = mask[:, ::-1].copy()
    return x, mask


class Samples(torch.utils.data.IterableDataset):
    def __init__(self, scenes, seed):
        self.scenes, self.seed = scenes, seed

    def __iter__(self):
        info = torch.utils.data.get_worker_info()
        rng = np.random.default_rng(self.seed * 1000 + (info.id if info else 0))
        while True:
            if rng.random() < 0.5:
                img, mask = pavement_scene(rng)
            else:
                img, mask = scene_view(rng, self.scenes)
            img, mask = photometric(rng, img, mask)
            yield (torch.from_numpy(img.transpose(2, 0, 1).astype(np.float32) / 255.0),
                   torch.from_numpy((mask > 127).astype(np.float32))[None])


# ------------------------------------------------------------------------------------------------
# The net: a small U-Net, four levels of 8 to 64 channels, BGR in [0, 1] in, paint probability out.

def block(cin, cout):
    return nn.Sequential(nn.Conv2d(cin, cout, 3, padding=1, bias=False), nn.BatchNorm2d(cout), nn.ReLU(inplace=True),
                         nn.Conv2d(cout, cout, 3, padding=1, bias=False), nn.BatchNorm2d(cout), nn.ReLU(inplace=True))


class PaintNet(nn.Module):
    def __init__(self, ch=(8, 16, 32, 64)):
        super().__init__()
        self.e1, self.e2, self.e3, self.e4 = block(3, ch[0]), block(ch[0], ch[1]), block(ch[1], ch[2]), block(ch[2], ch[3])
        self.d3, self.d2, self.d1 = block(ch[3] + ch[2], ch[2]), block(ch[2] + ch[1], ch[1]), block(ch[1] + ch[0], ch[0])
        self.head = nn.Conv2d(ch[0], 1, 1)

    def forward(self, x):
        x = x - 0.5
        a = self.e1(x)
        b = self.e2(F.max_pool2d(a, 2))
        c = self.e3(F.max_pool2d(b, 2))
        d = self.e4(F.max_pool2d(c, 2))
        c = self.d3(torch.cat([F.interpolate(d, scale_factor=2.0, mode="nearest"), c], 1))
        b = self.d2(torch.cat([F.interpolate(c, scale_factor=2.0, mode="nearest"), b], 1))
        a = self.d1(torch.cat([F.interpolate(b, scale_factor=2.0, mode="nearest"), a], 1))
        return self.head(a)


class Exported(nn.Module):
    def __init__(self, net):
        super().__init__()
        self.net = net

    def forward(self, x):
        return torch.sigmoid(self.net(x))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("scenes")
    ap.add_argument("out")
    ap.add_argument("--minutes", type=float, default=25.0)
    ap.add_argument("--threads", type=int, default=8)
    ap.add_argument("--loaders", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1000)
    ap.add_argument("--batch", type=int, default=16)
    ap.add_argument("--preview", default="")
    ap.add_argument("--init", default="", help="go on from these weights (a .pt of an earlier run)")
    ap.add_argument("--lr", type=float, default=3e-3)
    args = ap.parse_args()
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    cv2.setNumThreads(1)
    scenes = load_scenes(args.scenes)
    print(f"{len(scenes)} generated scenes", flush=True)
    if args.preview:
        ds = iter(Samples(scenes, args.seed))
        tiles = []
        for _ in range(12):
            x, m = next(ds)
            im = (x.numpy().transpose(1, 2, 0) * 255).astype(np.uint8)
            tiles.append(np.hstack([im, cv2.cvtColor((m[0].numpy() * 255).astype(np.uint8), cv2.COLOR_GRAY2BGR)]))
        cv2.imwrite(args.preview, np.vstack([np.hstack(tiles[i:i + 3]) for i in range(0, 12, 3)]))
        return
    net = PaintNet()
    if args.init:
        net.load_state_dict(torch.load(args.init))
    print(f"{sum(p.numel() for p in net.parameters())} parameters", flush=True)
    loader = torch.utils.data.DataLoader(Samples(scenes, args.seed), batch_size=args.batch,
                                         num_workers=args.loaders, persistent_workers=True)
    opt = torch.optim.AdamW(net.parameters(), lr=args.lr, weight_decay=1e-4)
    start = time.time()
    budget = args.minutes * 60
    step = 0
    avg = None
    for x, y in loader:
        elapsed = time.time() - start
        if elapsed > budget:
            break
        lr = args.lr * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * min(1.0, elapsed / budget))))
        for g in opt.param_groups:
            g["lr"] = lr
        net.train()
        logits = net(x)
        bce = F.binary_cross_entropy_with_logits(logits, y, pos_weight=torch.tensor(2.0))
        p = torch.sigmoid(logits)
        dice = 1 - (2 * (p * y).sum() + 1) / (p.sum() + y.sum() + 1)
        loss = bce + dice
        opt.zero_grad()
        loss.backward()
        opt.step()
        avg = loss.item() if avg is None else 0.98 * avg + 0.02 * loss.item()
        step += 1
        if step % 50 == 0:
            print(f"step {step} {elapsed:.0f}s loss {avg:.4f} lr {lr:.5f}", flush=True)
        if step % 500 == 0:
            torch.save(net.state_dict(), args.out + ".pt")
    torch.save(net.state_dict(), args.out + ".pt")
    export(net, args.out)


def export(net, out):
    """Opset 11, which OpenCV 4.6's importer reads (checked: the same output within 1e-7 at two
    input sizes). An untrained net's equal biases are exported as shared Identity nodes, which that
    importer cannot read; a trained one's are not."""
    net.eval()
    model = Exported(net)
    dummy = torch.zeros(1, 3, 320, 320)
    torch.onnx.export(model, dummy, out, opset_version=11, input_names=["bgr"], output_names=["paint"],
                      do_constant_folding=True)
    print(f"wrote {out} ({os.path.getsize(out)} bytes)", flush=True)


if __name__ == "__main__":
    main()
